# Sourced by the tests that run between network namespaces: checks and waits, namespaces joined by a
# veth pair and removed with all they hold when the test ends, and for the tunnel tests the stand-in
# hosts and the probe on the launcher's side. The test sets `tmp` (its scratch folder, removed at the
# end) and adds the processes it starts to `pids`; run_probe runs `$probe` in the namespace `$nspc`.

die() { echo "FAIL: $*"; exit 1; }
fail=0
check() { if [ "$2" = 0 ]; then echo "ok: $1"; else echo "FAIL: $1"; fail=1; fi; }
wait_for() { # wait_for FILE TEXT SECONDS
    for _ in $(seq $(($3 * 10))); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
    return 1
}
wait_rc() { # wait_rc NAME SECONDS: until $tmp/NAME.rc holds an exit status
    for _ in $(seq $(($2 * 10))); do [ -s "$tmp/$1.rc" ] && return 0; sleep 0.1; done
    return 1
}

pids=()
netns_made=()
netns_cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    # Whatever runs in the namespaces was started by the test (`ssh -f` leaves clients behind there);
    # a stopped server is woken so that it can end.
    for ns in "${netns_made[@]}"; do
        for p in $(ip netns pids "$ns" 2>/dev/null); do kill -CONT "$p" 2>/dev/null; kill "$p" 2>/dev/null; done
    done
    wait 2>/dev/null
    for ns in "${netns_made[@]}"; do ip netns del "$ns" 2>/dev/null; done
    [ -n "${tmp:-}" ] && rm -rf "$tmp"
}
trap netns_cleanup EXIT

# netns_add NAME...: new namespaces with their loopback up.
netns_add() {
    local ns
    for ns in "$@"; do
        ip netns add "$ns" || die "ip netns add $ns failed: no network namespace support here"
        netns_made+=("$ns")
        ip -n "$ns" link set lo up
    done
}
# netns_join NS_A DEV_A ADDR_A NS_B DEV_B ADDR_B: a veth pair between two of those namespaces, each
# end addressed in a /24 and up. Both ends are made inside the namespaces, never in the machine's own.
netns_join() {
    ip -n "$1" link add "$2" type veth peer name "$5" netns "$4" || die "cannot create the veth pair"
    ip -n "$1" addr add "$3/24" dev "$2"
    ip -n "$4" addr add "$6/24" dev "$5"
    ip -n "$1" link set "$2" up
    ip -n "$4" link set "$5" up
    for _ in $(seq 50); do ip -n "$4" link show "$5" | grep -q LOWER_UP && break; sleep 0.1; done
}

# standin_hosts NS: in NS, the three tunnelled internet hosts' stand-ins on port 443 of `hosts`; each
# answers "host<n>:" and what it was sent.
hosts=127.0.0.11,127.0.0.12,127.0.0.13
standin_hosts() {
    ip netns exec "$1" /usr/bin/python3 - >"$tmp/hosts.log" 2>&1 <<'PY' &
import socket, threading
def serve(addr, name):
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind((addr, 443))
    s.listen(8)
    while True:
        c, _ = s.accept()
        data = c.recv(1024)
        c.sendall(name.encode() + b":" + data)
        c.close()
for i, a in enumerate(["127.0.0.11", "127.0.0.12", "127.0.0.13"], 1):
    threading.Thread(target=serve, args=(a, "host%d" % i), daemon=True).start()
print("serving", flush=True)
threading.Event().wait()
PY
    pids+=($!)
    wait_for "$tmp/hosts.log" serving 5 || { cat "$tmp/hosts.log"; die "the stand-in hosts did not start"; }
}
# through NS N: from NS (the device), connect to 127.0.N.1 port 443 and print what comes back.
through() {
    ip netns exec "$1" /usr/bin/python3 - "$2" <<'PY' 2>&1
import socket, sys
n = sys.argv[1]
try:
    c = socket.create_connection(("127.0.%s.1" % n, 443), timeout=5)
    c.sendall(b"ping-" + n.encode())
    print(c.recv(1024).decode())
except OSError as e:
    print("error", e)
PY
}
# check_stand_ins NS PREFIX: each of 127.0.1-3.1:443 in NS (the device) reaches its stand-in host.
check_stand_ins() {
    local n got
    for n in 1 2 3; do
        got=$(through "$1" $n)
        [ "$got" = "host$n:ping-$n" ]
        check "${2}127.0.$n.1:443 on the device reaches stand-in host $n ($got)" $?
    done
}
# run_probe NAME ARGS...: the probe in the launcher's namespace, with its known hosts under $tmp/xdg
# and $tmp/bin first on its path; output in $tmp/NAME.out and .err, exit status in $tmp/NAME.rc.
run_probe() {
    local name=$1
    shift
    rm -f "$tmp/$name.rc"
    ( ip netns exec "$nspc" env XDG_DATA_HOME="$tmp/xdg" PATH="$tmp/bin:$PATH" timeout 60 "$probe" "$@" \
        >"$tmp/$name.out" 2>"$tmp/$name.err"; echo $? >"$tmp/$name.rc" ) &
    pids+=($!)
}

# ssh_wrapper: `ssh` in $tmp/bin, the system's client with a configuration of the test's: a new host
# key accepted into $tmp/auto_known_hosts, no prompts, a failed forwarding fatal. The arguments of
# every run are appended to $tmp/ssh-args.
ssh_wrapper() {
    mkdir -p "$tmp/bin"
    cat >"$tmp/ssh_config" <<EOF
StrictHostKeyChecking accept-new
UserKnownHostsFile $tmp/auto_known_hosts
GlobalKnownHostsFile /dev/null
BatchMode yes
ExitOnForwardFailure yes
ConnectTimeout 5
EOF
    cat >"$tmp/bin/ssh" <<EOF
#!/bin/sh
echo "\$*" >>"$tmp/ssh-args"
exec /usr/bin/ssh -F "$tmp/ssh_config" "\$@"
EOF
    chmod +x "$tmp/bin/ssh"
}
