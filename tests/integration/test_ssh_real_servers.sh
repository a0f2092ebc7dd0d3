#!/usr/bin/env bash
# Saving and the reverse tunnel against real SSH servers: OpenSSH's sshd, then Dropbear, each started
# by this test inside a network namespace and a mount namespace of its own, chrooted into a small
# device root made here. There root may log in with the "none" method because a private shadow file
# with an empty root password is bind-mounted over /etc/shadow inside that mount namespace only; a
# stand-in orvale-saveconfig sits on root's path there. Nothing of the machine's own accounts or files
# changes, and no traffic leaves the namespaces. The launcher's side (ssh_tunnel_probe) runs in a
# second network namespace, joined to the device's by a veth pair, with three stand-in hosts.
set -u
probe=${1:?usage: test_ssh_real_servers.sh <path of ssh_tunnel_probe>}

. "$(dirname "$0")/netns.sh"
[ "$EUID" -eq 0 ] || die "needs root: this test creates network and mount namespaces"
for tool in ip unshare chroot /usr/sbin/sshd /usr/sbin/dropbear /usr/bin/dropbearkey /usr/bin/ssh ssh-keygen; do
    command -v "$tool" >/dev/null 2>&1 || die "$tool is missing (scripts/setup.sh installs it)"
done
[ -x "$probe" ] || die "probe not found: $probe"

tag=$$
nsdev=orvale-realssh-dev-$tag
nspc=orvale-realssh-pc-$tag
tmp=$(mktemp -d)
root=$tmp/device
dev_ip=10.79.2.1
server_pid=""

# --- the two namespaces and the stand-in hosts on the launcher's side
netns_add "$nsdev" "$nspc"
netns_join "$nsdev" veth-dev $dev_ip "$nspc" veth-pc 10.79.2.2
standin_hosts "$nspc"

# --- the device root: the machine's /usr, /etc and /dev bound in (read as they are), the rest its own
mkdir -p "$root"/{usr,etc,dev,proc,run/sshd,tmp,apps,root,srv,var/log}
for l in bin sbin lib lib64; do [ -L /$l ] && ln -s "$(readlink /$l)" "$root/$l"; done
chmod 1777 "$root/tmp"
chmod 755 "$root/run/sshd"
# Only root's line, with an empty password: no secret of the machine is copied.
printf 'root::19000:0:99999:7:::\n' >"$tmp/shadow"
chmod 600 "$tmp/shadow"
cat >"$tmp/orvale-saveconfig" <<'EOF'
#!/bin/sh
# Stand-in for the device program: records its arguments and packs a small zip.
printf '%s\n' "$1 $2" >>/apps/saveconfig.log
case $1 in
ghost) exit 1 ;;
slow) sleep 3 ;;
freeze) touch /apps/freeze.started; sleep 60 ;;
esac
exec /usr/bin/python3 -c 'import sys, zipfile
with zipfile.ZipFile(sys.argv[2], "w") as z: z.writestr(sys.argv[1] + "/configuration.json", "{\"name\": \"%s\"}" % sys.argv[1])' "$1" "$2"
EOF
chmod 755 "$tmp/orvale-saveconfig"
for k in key1 key2 key3; do ssh-keygen -q -t ed25519 -N "" -C "" -f "$tmp/$k" || die "ssh-keygen failed"; done
fingerprint() { ssh-keygen -l -E sha256 -f "$1" | cut -d' ' -f2; }

# start_server openssh|dropbear KEY [gateway=clientspecified|no] [sftp=yes|no]
start_server() {
    local kind=$1 key=$2 gateway=${3:-clientspecified} sftp=${4:-yes} cmd
    if [ "$kind" = openssh ]; then
        cp -p "$key" "$root/srv/hostkey"
        {
            echo "ListenAddress $dev_ip:22"
            echo "HostKey /srv/hostkey"
            echo "PidFile /run/sshd.pid"
            printf '%s\n' "UsePAM no" "PermitRootLogin yes" "PermitEmptyPasswords yes" "PasswordAuthentication yes" \
                "KbdInteractiveAuthentication no" "PubkeyAuthentication no" "AuthorizedKeysFile none" \
                "StrictModes no" "UseDNS no" "PrintMotd no" "PrintLastLog no" "AllowTcpForwarding yes" \
                "GatewayPorts $gateway" "LogLevel VERBOSE"
            [ "$sftp" = yes ] && echo "Subsystem sftp internal-sftp"
        } >"$root/srv/sshd_config"
        cmd="/usr/sbin/sshd -D -e -f /srv/sshd_config"
    else
        # Dropbear reads its own key format; -B lets a blank password log in ("none"), -a binds the
        # requested forwarding address.
        cp -p "$key.db" "$root/srv/dropbear_key"
        cmd="/usr/sbin/dropbear -F -E -B -p $dev_ip:22 -r /srv/dropbear_key -P /run/dropbear.pid"
        [ "$gateway" = clientspecified ] && cmd="$cmd -a"
    fi
    : >"$tmp/server.log"
    ip netns exec "$nsdev" unshare --mount --propagation private -- /bin/sh -c '
        r=$1; t=$2; shift 2
        mount --rbind /usr "$r/usr" && mount --bind /etc "$r/etc" && mount --bind "$t/shadow" "$r/etc/shadow" &&
        mount --rbind /dev "$r/dev" && mount -t proc proc "$r/proc" &&
        mount -t tmpfs -o mode=0755 tmpfs "$r/usr/local/bin" && cp "$t/orvale-saveconfig" "$r/usr/local/bin/" &&
        exec chroot "$r" "$@"' sh "$root" "$tmp" $cmd >"$tmp/server.log" 2>&1 &
    server_pid=$!
    for _ in $(seq 50); do
        ip netns exec "$nsdev" ss -tln 2>/dev/null | grep -q "$dev_ip:22 " && return 0
        kill -0 "$server_pid" 2>/dev/null || break
        sleep 0.1
    done
    cat "$tmp/server.log"
    die "the $kind server did not start"
}
stop_server() {
    for p in $(ip netns pids "$nsdev" 2>/dev/null); do kill -CONT "$p" 2>/dev/null; kill "$p" 2>/dev/null; done
    [ -n "$server_pid" ] && wait "$server_pid" 2>/dev/null
    server_pid=""
    # Both servers rebind at once over connections still in TIME_WAIT; only the listener must be gone.
    for _ in $(seq 50); do ip netns exec "$nsdev" ss -tln | grep -q ":22 " || break; sleep 0.1; done
}
show() { echo "--- $1"; cat "$tmp/$1.out"; }
tmp_left() { ls "$root/apps/_tmp" 2>/dev/null; }

# The automatic way runs the system's ssh with the user's own set-up: here a config of the test's.
ssh_wrapper

# One round of cases against one server kind.
cases() {
    local kind=$1 k1=$2 k2=$3 k3=$4
    rm -rf "$tmp/xdg" "$tmp/auto_known_hosts" "$root/apps"/* "$tmp/saved"
    mkdir -p "$tmp/saved"
    start_server "$kind" "$k1"

    # The by-hand tunnel reaches the three stand-in hosts, then the device goes away: the notice,
    # and the button is active again.
    run_probe hand --device $dev_ip --hosts "$hosts" --hold-ms 30000 --until-lost
    wait_for "$tmp/hand.out" "^creating" 20
    grep -qx "by-hand ok" "$tmp/hand.out" && grep -qx "notice Reverse tunnel created" "$tmp/hand.out"
    check "$kind: the by-hand tunnel is created" $?
    check_stand_ins "$nsdev" "$kind: by hand, "
    stop_server
    wait_rc hand 20
    show hand
    grep -q "^lost " "$tmp/hand.out" && [ "$(tail -n 1 "$tmp/hand.out")" = "creating false" ] \
        && [ "$(grep -c "^notice Creating a reverse tunnel failed" "$tmp/hand.out")" = 1 ]
    check "$kind: a lost tunnel shows the failure notice and the button is active again" $?

    # A device that freezes under a created tunnel: its silence to the keep-alive ends the tunnel.
    start_server "$kind" "$k1"
    run_probe frozen --device $dev_ip --hosts "$hosts" --hold-ms 30000 --until-lost --keepalive-ms 500 --silence-ms 2000
    wait_for "$tmp/frozen.out" "^creating" 20
    for p in $(ip netns pids "$nsdev"); do kill -STOP "$p"; done
    start=$(date +%s%N)
    wait_rc frozen 20
    ms=$(( ($(date +%s%N) - start) / 1000000 ))
    show frozen
    grep -q "^lost .*sent nothing" "$tmp/frozen.out" && [ "$(tail -n 1 "$tmp/frozen.out")" = "creating false" ] && [ "$ms" -lt 6000 ]
    check "$kind: a frozen device under a tunnel is noticed by its keep-alive (${ms} ms)" $?
    stop_server

    # The save: SFTP, the device program, the zip fetched, the device's copy removed.
    start_server "$kind" "$k1"
    run_probe save --mode save --device $dev_ip --name orvale-mqtt-bridge --folder "$tmp/saved"
    wait_rc save 30
    show save
    unzip -p "$tmp/saved/orvale-mqtt-bridge.zip" orvale-mqtt-bridge/configuration.json 2>/dev/null \
        | grep -q '"name": "orvale-mqtt-bridge"' && grep -qx "notice File saved as orvale-mqtt-bridge.zip" "$tmp/save.out"
    check "$kind: the save writes the device's zip into the chosen folder" $?
    grep -qx "orvale-mqtt-bridge /apps/_tmp/orvale-mqtt-bridge.zip" "$root/apps/saveconfig.log" && [ -z "$(tmp_left)" ]
    check "$kind: the device program got the name and path, and the device's copy is gone" $?

    # A device program slower than the silence limit: the keep-alive answers keep the save alive.
    run_probe slow --mode save --device $dev_ip --name slow --folder "$tmp/saved" --keepalive-ms 500 --silence-ms 2000
    wait_rc slow 30
    grep -q "^save ok" "$tmp/slow.out"
    check "$kind: a device that answers its keep-alives is not taken for a silent one" $?

    # A device that stops in the middle of the device program: the save ends within the limit.
    run_probe freeze --mode save --device $dev_ip --name freeze --folder "$tmp/saved" --keepalive-ms 500 --silence-ms 2000
    for _ in $(seq 100); do [ -f "$root/apps/freeze.started" ] && break; sleep 0.1; done
    for p in $(ip netns pids "$nsdev"); do kill -STOP "$p"; done
    start=$(date +%s%N)
    wait_rc freeze 20
    ms=$(( ($(date +%s%N) - start) / 1000000 ))
    show freeze
    grep -q "^save failed .*sent nothing" "$tmp/freeze.out" && grep -qx "notice Saving configuration failed" "$tmp/freeze.out" \
        && [ "$ms" -lt 6000 ]
    check "$kind: a frozen device ends the save with its notice (${ms} ms)" $?
    stop_server

    # A changed key: the question shows the new key; "Forget the old key" trusts exactly that key,
    # and a third key is asked about again.
    start_server "$kind" "$k2"
    run_probe changed --mode save --device $dev_ip --name orvale-mqtt-bridge --folder "$tmp/saved" --host-key-answer forget
    wait_rc changed 30
    show changed
    grep -qxF "host-key $dev_ip $(fingerprint "$k2")" "$tmp/changed.out" && grep -q "^save ok" "$tmp/changed.out"
    check "$kind: after 'Forget the old key' the key shown is trusted and the save goes through" $?
    [ "$(ssh-keygen -l -E sha256 -f "$tmp/xdg/orvale-launcher/known_hosts" | cut -d' ' -f2)" = "$(fingerprint "$k2")" ] \
        && [ "$(stat -c %a "$tmp/xdg/orvale-launcher/known_hosts")" = 600 ] && [ "$(stat -c %a "$tmp/xdg/orvale-launcher")" = 700 ]
    check "$kind: the known-hosts file holds only the new key, at 0600 in a 0700 folder" $?
    stop_server
    start_server "$kind" "$k3"
    run_probe third --mode save --device $dev_ip --name orvale-mqtt-bridge --folder "$tmp/saved" --host-key-answer cancel
    wait_rc third 30
    grep -qxF "host-key $dev_ip $(fingerprint "$k3")" "$tmp/third.out" && grep -q "^save failed .*host key" "$tmp/third.out"
    check "$kind: a third key is asked about again, not trusted" $?
    stop_server

    # The automatic way with the system's ssh.
    start_server "$kind" "$k1"
    run_probe auto --mode auto --device $dev_ip --hosts "$hosts"
    wait_rc auto 60
    grep -qx "automatic done" "$tmp/auto.out"
    check "$kind: the automatic way runs to its end" $?
    check_stand_ins "$nsdev" "$kind: automatic, "
    stop_server
}

cases openssh "$tmp/key1" "$tmp/key2" "$tmp/key3"

# OpenSSH only: without the SFTP subsystem the save fails before the device program runs, and
# with "GatewayPorts no" the refused forwarding is named in the log.
rm -rf "$tmp/xdg" "$root/apps"/*
start_server openssh "$tmp/key1" clientspecified no
run_probe nosftp --mode save --device $dev_ip --name orvale-mqtt-bridge --folder "$tmp/saved"
wait_rc nosftp 30
show nosftp
grep -q "^save failed .*SFTP" "$tmp/nosftp.out" && [ ! -e "$root/apps/saveconfig.log" ] && [ -z "$(tmp_left)" ]
check "openssh: without SFTP the save fails before the device program runs, leaving nothing on the device" $?
stop_server

start_server openssh "$tmp/key1" no
run_probe nogw --device $dev_ip --hosts "$hosts"
wait_rc nogw 30
show nogw
grep -q "^by-hand failed .*127.0.2.1:443 refused" "$tmp/nogw.out" && grep -qx "notice Creating a reverse tunnel failed" "$tmp/nogw.out" \
    && grep -q "refused to listen on 127.0.2.1 port 443.*GatewayPorts" "$tmp/nogw.err"
check "openssh, GatewayPorts no: the second forwarding is refused, and the log names the address and the cause" $?
stop_server

# Dropbear: the same cases, with the same keys in its own format.
for k in key1 key2 key3; do
    dropbearconvert openssh dropbear "$tmp/$k" "$tmp/$k.db" >/dev/null 2>&1 || die "dropbearconvert cannot convert $k"
done
cases dropbear "$tmp/key1" "$tmp/key2" "$tmp/key3"

# Dropbear without -a binds every forwarding to its loopback address, as OpenSSH without
# GatewayPorts clientspecified does.
rm -rf "$tmp/xdg"
start_server dropbear "$tmp/key1" no
run_probe dbnoa --device $dev_ip --hosts "$hosts"
wait_rc dbnoa 30
show dbnoa
grep -q "^by-hand failed .*127.0.2.1:443 refused" "$tmp/dbnoa.out" && grep -q "refused to listen on 127.0.2.1 port 443" "$tmp/dbnoa.err"
check "dropbear without -a: the second forwarding is refused and named in the log" $?
stop_server

if [ $fail != 0 ]; then
    echo "--- server log"; tail -n 40 "$tmp/server.log"
    for f in "$tmp"/*.err; do echo "--- $f"; tail -n 15 "$f"; done
fi
exit $fail
