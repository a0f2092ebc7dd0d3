#!/usr/bin/env bash
# The reverse tunnel over real SSH: the simulated device's SSH server (tools/device-sim/ssh_device.py,
# asyncssh) runs in one network namespace, the launcher's side (ssh_tunnel_probe) in another, the two
# joined by a veth pair. Three stand-in hosts on the launcher's side take the place of the tunnelled
# internet hosts, so nothing leaves the namespaces; the machine's own interfaces are never used.
set -u
probe=${1:?usage: test_ssh_tunnel_netns.sh <path of ssh_tunnel_probe>}
src=${ORVALE_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
sshsim="$src/tools/device-sim/ssh_device.py"

. "$(dirname "$0")/netns.sh"
[ "$EUID" -eq 0 ] || die "needs root: this test creates network namespaces with ip netns"
command -v ip >/dev/null 2>&1 || die "the ip command (iproute2) is not available"
/usr/bin/python3 -c 'import asyncssh' 2>/dev/null || die "/usr/bin/python3 cannot import asyncssh (install python3-asyncssh)"
[ -x /usr/bin/ssh ] || die "/usr/bin/ssh is missing (install openssh-client)"
[ -x "$probe" ] || die "tunnel probe not found: $probe"

tag=$$-$RANDOM
nsdev=orvale-ssh-dev-$tag
nspc=orvale-ssh-pc-$tag
tmp=$(mktemp -d)
sim_pid=""

netns_add "$nsdev" "$nspc"
netns_join "$nsdev" veth-dev 10.79.0.1 "$nspc" veth-pc 10.79.0.2
# Stand-in hosts on the launcher's side.
standin_hosts "$nspc"

# start_sim <key file> [options...]: the device's SSH server on 10.79.0.1 port 22. A server that could
# not bind yet (its predecessor's port not released) is tried again.
start_sim() {
    local key=$1; shift
    for _ in 1 2 3 4 5; do
        rm -f "$tmp/sim.ready"
        : >"$tmp/sim.log"
        ip netns exec "$nsdev" /usr/bin/python3 -W ignore "$sshsim" --listen 10.79.0.1 --port 22 --host-key "$key" \
            --root "$tmp/devroot" --ready-file "$tmp/sim.ready" "$@" >"$tmp/sim.log" 2>&1 &
        sim_pid=$!
        for _ in $(seq 100); do
            [ -f "$tmp/sim.ready" ] && return 0
            kill -0 "$sim_pid" 2>/dev/null || break
            sleep 0.1
        done
        grep -q "address already in use" "$tmp/sim.log" || break
        echo "note: port 22 not free yet; starting the SSH server again"
        ip netns exec "$nsdev" ss -tanp
        sleep 0.5
    done
    cat "$tmp/sim.log"; ip netns exec "$nsdev" ss -tanp; die "the SSH server did not start"
}
stop_sim() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    sim_pid=""
}

# 1. By hand, first contact: the key is learned, three forwardings, bytes flow both ways.
start_sim "$tmp/key1"
run_probe hand --device 10.79.0.1 --hosts "$hosts" --taps 2 --hold-ms 30000
wait_for "$tmp/hand.out" "^creating" 20
echo "--- probe"; cat "$tmp/hand.out"
grep -qx "by-hand ok" "$tmp/hand.out" && grep -qx "notice Reverse tunnel created" "$tmp/hand.out"
check "the by-hand way reports success and shows 'Reverse tunnel created'" $?
grep -qx "creating true" "$tmp/hand.out"
check "after a success the button stays inactive and a tap starts nothing" $?
[ "$(grep -c 'connection from' "$tmp/sim.log")" = 1 ]
check "a second tap while the first run is under way opens no second connection" $?
[ "$(grep -c '^10.79.0.1 ssh-ed25519 ' "$tmp/xdg/orvale-launcher/known_hosts" 2>/dev/null)" = 1 ]
check "the device's key is remembered in \$XDG_DATA_HOME/orvale-launcher/known_hosts" $?
check_stand_ins "$nsdev" ""
grep -q "forwarding 127.0.1.1:443" "$tmp/sim.log" && grep -q "forwarding 127.0.3.1:443" "$tmp/sim.log"
check "the device was asked to listen on 127.0.n.1 port 443" $?
kill "${pids[-1]}" 2>/dev/null
for p in $(ip netns pids "$nspc"); do
    grep -q ssh_tunnel_probe "/proc/$p/cmdline" 2>/dev/null && kill "$p" 2>/dev/null
done
stop_sim

# 2. Same key again: trusted without a change to the file.
cp "$tmp/xdg/orvale-launcher/known_hosts" "$tmp/kh.before"
start_sim "$tmp/key1"
run_probe again --device 10.79.0.1 --hosts "$hosts"
wait_rc again 20
grep -qx "by-hand ok" "$tmp/again.out" && cmp -s "$tmp/kh.before" "$tmp/xdg/orvale-launcher/known_hosts"
check "a known device with its remembered key is trusted" $?
stop_sim

# 3. Another key for the same address: the check fails, the failure notice, the button active again,
# and the question naming the address and the new key, answered "Cancel" and then "Forget the old key".
start_sim "$tmp/key2"
key2_fp=$(ssh-keygen -l -E sha256 -f "$tmp/key2" | cut -d' ' -f2)
run_probe changed --device 10.79.0.1 --hosts "$hosts" --host-key-answer cancel
wait_rc changed 20
cat "$tmp/changed.out"
grep -q "^by-hand failed .*host key" "$tmp/changed.out" && grep -qx "notice Creating a reverse tunnel failed" "$tmp/changed.out" \
    && grep -qx "creating false" "$tmp/changed.out" && [ "$(cat "$tmp/changed.rc")" = 1 ]
check "a changed host key fails with 'Creating a reverse tunnel failed' and the button is active again" $?
case $key2_fp in SHA256:*) grep -qxF "host-key 10.79.0.1 $key2_fp" "$tmp/changed.out" ;; *) false ;; esac
check "the changed key is put to the user with the address and ssh-keygen's fingerprint ($key2_fp)" $?
cmp -s "$tmp/kh.before" "$tmp/xdg/orvale-launcher/known_hosts"
check "'Cancel' leaves the known-hosts file unchanged" $?
! grep -q "forwarding" "$tmp/sim.log"
check "nothing is forwarded after a failed host-key check" $?
run_probe forget --device 10.79.0.1 --hosts "$hosts" --host-key-answer forget
wait_for "$tmp/forget.out" "^by-hand ok" 20
cat "$tmp/forget.out"
grep -qxF "host-key 10.79.0.1 $key2_fp" "$tmp/forget.out" && grep -q "^by-hand failed .*host key" "$tmp/forget.out" \
    && grep -qx "by-hand ok" "$tmp/forget.out"
check "after 'Forget the old key' the next attempt trusts the new key and creates the tunnel" $?
[ "$(ssh-keygen -l -E sha256 -f "$tmp/xdg/orvale-launcher/known_hosts" 2>/dev/null | cut -d' ' -f2)" = "$key2_fp" ]
check "the known-hosts file now holds only the new key for the address" $?
wait_rc forget 10
stop_sim

# 4. The device refuses the second forwarding.
rm -rf "$tmp/xdg"
start_sim "$tmp/key2" --refuse-forward 127.0.2.1
run_probe refused --device 10.79.0.1 --hosts "$hosts"
wait_rc refused 20
grep -q "^by-hand failed .*refused" "$tmp/refused.out" && grep -qx "notice Creating a reverse tunnel failed" "$tmp/refused.out"
check "a refused forwarding fails the tunnel" $?
! grep -q "forwarding 127.0.3.1" "$tmp/sim.log"
check "no forwarding is asked for after a refusal" $?
stop_sim

# 5. The device does not answer a forwarding request within 5 seconds.
start_sim "$tmp/key2" --forward-delay 8
start=$(date +%s%N)
run_probe slow --device 10.79.0.1 --hosts "$hosts"
wait_rc slow 20
ms=$(( ($(date +%s%N) - start) / 1000000 ))
grep -q "^by-hand failed .*no answer" "$tmp/slow.out" && [ "$ms" -ge 4500 ] && [ "$ms" -lt 8000 ]
check "a forwarding unanswered for 5 s fails the tunnel (${ms} ms)" $?
stop_sim

# 6. No SSH server at the address, and no address at all.
run_probe nossh --device 10.79.0.1 --hosts "$hosts"
wait_rc nossh 20
grep -q "^by-hand failed .*connect" "$tmp/nossh.out" && grep -qx "notice Creating a reverse tunnel failed" "$tmp/nossh.out"
check "an unreachable SSH service fails the tunnel" $?
run_probe noip --device "" --hosts "$hosts"
wait_rc noip 5
grep -q "^by-hand failed .*no device address" "$tmp/noip.out" && grep -qx "creating false" "$tmp/noip.out"
check "without a login address the by-hand way fails at once" $?

# 7. The automatic way: the system's ssh, each command waited for, the user's own ssh set-up.
ssh_wrapper
start_sim "$tmp/key1"
( ip netns exec "$nspc" env PATH="$tmp/bin:$PATH" "$probe" --mode auto --device 10.79.0.1 --hosts "$hosts" \
    >"$tmp/auto.out" 2>"$tmp/auto.err"; echo $? >"$tmp/auto.rc" ) &
pids+=($!)
wait_rc auto 60
cat "$tmp/auto.out"
grep -qx "automatic done" "$tmp/auto.out"
check "the automatic way runs to its end" $?
expected=$(printf '%s\n' "-Nf -R 127.0.1.1:443:127.0.0.11:443 root@10.79.0.1" \
    "-Nf -R 127.0.2.1:443:127.0.0.12:443 root@10.79.0.1" "-Nf -R 127.0.3.1:443:127.0.0.13:443 root@10.79.0.1")
[ "$(cat "$tmp/ssh-args" 2>/dev/null)" = "$expected" ]
check "ssh is run three times, in order, with -Nf -R 127.0.n.1:443:<host>:443 root@<ip>" $?
check_stand_ins "$nsdev" "automatic: "
stop_sim

if [ $fail != 0 ]; then
    echo "--- SSH server log"; tail -n 40 "$tmp/sim.log"
    for f in "$tmp"/*.err; do echo "--- $f"; tail -n 20 "$f"; done
fi
exit $fail
