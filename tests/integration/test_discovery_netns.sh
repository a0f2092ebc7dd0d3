#!/usr/bin/env bash
# Device discovery over real multicast DNS: devices are announced with python3-zeroconf in one
# network namespace, the launcher's discovery runs in another, the two joined by a veth pair.
# Everything happens inside namespaces created here; the machine's own interfaces are never used.
set -u
probe=${1:?usage: test_discovery_netns.sh <path of discovery_probe>}
src=${ORVALE_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
announce="$src/tools/device-sim/mdns_announce.py"

. "$(dirname "$0")/netns.sh"
[ "$EUID" -eq 0 ] || die "needs root: this test creates network namespaces with ip netns"
command -v ip >/dev/null 2>&1 || die "the ip command (iproute2) is not available"
/usr/bin/python3 -c 'import zeroconf' 2>/dev/null || die "/usr/bin/python3 cannot import zeroconf (install python3-zeroconf)"
[ -x "$probe" ] || die "discovery probe not found: $probe"

tag=$$
nsdev=orvale-mdns-dev-$tag
nslau=orvale-mdns-lau-$tag
nsbare=orvale-mdns-bare-$tag
tmp=$(mktemp -d)

netns_add "$nsdev" "$nslau" "$nsbare"
netns_join "$nsdev" veth-dev 10.77.0.1 "$nslau" veth-lau 10.77.0.2
for pair in "$nsdev veth-dev" "$nslau veth-lau"; do
    read -r ns dev <<<"$pair"
    ip -n "$ns" route add 224.0.0.0/4 dev "$dev" || die "cannot add the multicast route in $ns"
done

# dev-beta's TXT goes on after the marker (matches); fake-box holds the marker only after other
# characters (does not); dual-box has two addresses.
ip netns exec "$nsdev" /usr/bin/python3 "$announce" --interface 10.77.0.1 --malformed-every 0.3 \
    --device dev-alpha 10.77.0.21 yes \
    --device dev-beta 10.77.0.22 tarsic.orvale.gen2 \
    --device dual-box 10.77.0.31,10.77.0.32 yes \
    --device other-box 10.77.0.41 no \
    --device fake-box 10.77.0.51 model=tarsic.orvale \
    >"$tmp/announce.log" 2>&1 &
pids+=($!)
for _ in $(seq 600); do
    grep -q "announcing 5 device(s)" "$tmp/announce.log" && break
    kill -0 "${pids[0]}" 2>/dev/null || break
    sleep 0.1
done
grep -q "announcing 5 device(s)" "$tmp/announce.log" || { cat "$tmp/announce.log"; die "the announcer did not start"; }
# Responders stay quiet about records they multicast less than a second ago.
sleep 1.5

# The responder orders a host's addresses as it likes, so an independent listener beside the probe
# (zeroconf's own parser) notes the order in which dual-box's addresses arrive, one packet a line.
ip netns exec "$nslau" /usr/bin/python3 - 10.77.0.2 >"$tmp/order" 2>&1 <<'PY' &
import socket, sys
from zeroconf import DNSIncoming
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
s.bind(("", 5353))
s.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, socket.inet_aton("224.0.0.251") + socket.inet_aton(sys.argv[1]))
print("listening", flush=True)
while True:
    msg = DNSIncoming(s.recv(9000))
    if not msg.valid or not msg.is_response():
        continue
    records = msg.answers() if callable(msg.answers) else msg.answers
    found = [socket.inet_ntoa(r.address) for r in records if r.type == 1 and r.name.lower() == "dual-box.local."]
    if found:
        print(" ".join(found), flush=True)
PY
pids+=($!)
for _ in $(seq 100); do grep -q listening "$tmp/order" && break; sleep 0.1; done
grep -q listening "$tmp/order" || { cat "$tmp/order"; die "the listener did not start"; }

# Two runs at once, as two presses of the refresh button give: both must share the mDNS port.
ip netns exec "$nslau" "$probe" --runs 2 >"$tmp/out" 2>"$tmp/err"
rc=$?
echo "--- probe output"; cat "$tmp/out"
echo "--- dual-box addresses as received"; grep -v listening "$tmp/order"
check "discovery runs end normally (rc $rc)" $rc

# A record seen again keeps its place, so the last address is that of the first packet holding both.
first=$(grep -v listening "$tmp/order" | head -n 1)
[ "$(wc -w <<<"$first")" = 2 ]
check "dual-box is announced with both addresses in one response" $?
last=${first##* }
expected=$(printf '%s\n' "discovered dev-alpha 10.77.0.21" "discovered dev-beta 10.77.0.22" "discovered dual-box $last" \
    "discovered dev-alpha 10.77.0.21" "discovered dev-beta 10.77.0.22" "discovered dual-box $last" | sort)
got=$(grep '^discovered ' "$tmp/out" | sort)
[ "$got" = "$expected" ]
check "each run reports exactly the three marked devices, dual-box with its last address" $?
if [ "$got" != "$expected" ]; then echo "expected:"; echo "$expected"; echo "got:"; echo "$got"; fi

! grep -Eq 'other-box|fake-box|ghost' "$tmp/out"
check "no device without the marker at the start, none from a malformed packet" $?

[ "$(grep '^running ' "$tmp/out" | tr '\n' ' ')" = "running yes running no " ] && grep -q '^found nothing no$' "$tmp/out"
check "the runs show as under way until the last ends, and as having found devices" $?

ms=$(sed -n 's/^runs finished after \([0-9]*\) ms$/\1/p' "$tmp/out")
[ -n "$ms" ] && [ "$ms" -ge 4900 ] && [ "$ms" -lt 9000 ]
check "the PTR lookup collects for 5 s, the later lookups answer from records already received (${ms:-?} ms)" $?

drops=$(grep -c "dropped malformed packet" "$tmp/err")
[ "$drops" -ge 7 ]
check "malformed packets were received and dropped ($drops)" $?

# Without a multicast interface the run ends at once and reports nothing.
ip netns exec "$nsbare" "$probe" --window-ms 1000 >"$tmp/bare.out" 2>"$tmp/bare.err"
rc=$?
[ $rc = 0 ] && ! grep -q '^discovered ' "$tmp/bare.out" && grep -q "runs finished" "$tmp/bare.out" \
    && grep -q "Service discovery failed: no multicast-capable IPv4 interface" "$tmp/bare.err" \
    && grep -q '^found nothing yes$' "$tmp/bare.out"
check "a run that cannot open its interfaces ends without entries and says it found nothing" $?

if [ $fail != 0 ]; then
    echo "--- probe log"; tail -n 40 "$tmp/err"
    echo "--- announcer log"; tail -n 40 "$tmp/announce.log"
fi
exit $fail
