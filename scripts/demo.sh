#!/usr/bin/env bash
# Runs the launcher against the device simulator: a private mosquitto on a free loopback port, the
# simulated device and its HTTP registry, and the launcher set up to connect to both. Everything the
# script started stops when the launcher's window closes, and when the script gets SIGTERM or SIGINT
# (it stops the launcher too). Extra arguments go to the launcher
# (e.g. --fullScreen true for the 800x480 device layout).
#
# DEMO_SKIP_BUILD=1   use an existing build instead of running setup and build first
# DEMO_BUILD_DIR=DIR  that build's folder (default build/)
# DEMO_PUBLISHED_BUILD=N  build number the registry publishes (another value than the launcher's
#                         shows the update notice)
# DEMO_CATALOG_COUNT=N    the simulator serves a synthetic catalog of N entries from tools/gen-assets
#                         (written into the demo's temporary folder) instead of the shipped one
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
cd "$repo"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != "offscreen" ]; then
  echo "demo: no display found. Run it in a virtual one:" >&2
  echo "  xvfb-run -a -s \"-screen 0 1600x1000x24 -nolisten tcp\" scripts/demo.sh" >&2
  exit 1
fi

if [ "${DEMO_SKIP_BUILD:-0}" != "1" ]; then
  bash scripts/setup.sh
  bash scripts/build.sh
fi
build_dir="${DEMO_BUILD_DIR:-$repo/build}"
launcher="$build_dir/orvale-launcher"
if [ ! -x "$launcher" ]; then
  echo "demo: $launcher is missing; run scripts/build.sh" >&2
  exit 1
fi

py=/usr/bin/python3
work="$(mktemp -d "${TMPDIR:-/tmp}/orvale-demo.XXXXXX")"
broker_pid=""
sim_pid=""
launcher_pid=""

# Ends one process: SIGTERM, then SIGKILL when it is still there after five seconds.
stop_pid() {
  kill -TERM "$1" 2>/dev/null || return 0
  for _ in $(seq 1 50); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

cleanup() {
  trap '' INT TERM
  for pid in $launcher_pid $sim_pid $broker_pid; do
    stop_pid "$pid"
  done
  rm -rf "$work"
}
trap cleanup EXIT
# The launcher runs in the background and the script waits for it, so a signal to the script is
# handled at once (a foreground child would hold the trap until it ends); cleanup stops the launcher.
trap 'exit 130' INT
trap 'exit 143' TERM

fail() {
  echo "demo: $1" >&2
  for f in "$work"/broker.out "$work"/broker.log "$work"/sim.out; do
    [ -f "$f" ] && { echo "--- $(basename "$f")" >&2; tail -n 20 "$f" >&2; }
  done
  exit 1
}

port="$($py -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
cat > "$work/mosquitto.conf" <<EOF
listener $port 127.0.0.1
allow_anonymous true
persistence false
user $(id -un)
log_dest file $work/broker.log
EOF
mosquitto -c "$work/mosquitto.conf" > "$work/broker.out" 2>&1 &
broker_pid=$!

own_build="$(sed -n 's/^ORVALE_BUILD_NUMBER:STRING=//p' "$build_dir/CMakeCache.txt" 2>/dev/null || true)"
published_build="${DEMO_PUBLISHED_BUILD:-${own_build:-1}}"

catalog_args=()
if [ -n "${DEMO_CATALOG_COUNT:-}" ]; then
  echo "demo: generating a catalog of $DEMO_CATALOG_COUNT entries"
  $py tools/gen-assets/gen_assets.py --count "$DEMO_CATALOG_COUNT" --out "$work/catalog.json" \
    || fail "tools/gen-assets could not write the catalog"
  catalog_args=(--catalog "$work/catalog.json")
fi

# The simulator's SSH side too (a free loopback port), so that "Save Configuration" works.
$py tools/device-sim/device_sim.py --mqtt-port "$port" --registry-port 0 --rewrite-base "${catalog_args[@]}" \
  --ssh-port 0 --ssh-root "$work/device" \
  --build-number "$published_build" --ready-file "$work/sim.ready" --log "$work/commands.jsonl" \
  > "$work/sim.out" 2>&1 &
sim_pid=$!

for _ in $(seq 1 150); do
  [ -f "$work/sim.ready" ] && break
  kill -0 "$broker_pid" 2>/dev/null || fail "mosquitto stopped"
  kill -0 "$sim_pid" 2>/dev/null || fail "the device simulator stopped"
  sleep 0.2
done
[ -f "$work/sim.ready" ] || fail "the device simulator did not become ready"
registry_url="$($py -c 'import json, sys; print(json.load(open(sys.argv[1]))["registry_url"])' "$work/sim.ready")"
ssh_port="$($py -c 'import json, sys; print(json.load(open(sys.argv[1]))["ssh_port"])' "$work/sim.ready")"

# A home folder of its own: its orvale-registry.conf names the simulator's registry and wins over the
# shipped one; config.yaml and the images still come from beside the executable.
home="$work/home"
mkdir -p "$home"
$py - "$registry_url/orvale-registry.conf" "$home/orvale-registry.conf" <<'EOF'
import sys, urllib.request
with urllib.request.urlopen(sys.argv[1], timeout=10) as r, open(sys.argv[2], "wb") as out:
    out.write(r.read())
EOF
cp "$build_dir/assets/config.yaml" "$home/config.yaml"

echo "demo: broker 127.0.0.1:$port, registry $registry_url, SSH 127.0.0.1:$ssh_port"
echo "demo: install from outside the launcher with"
echo "  mosquitto_pub -h 127.0.0.1 -p $port -t /orvale/install -m '[\"orvale-ntp-server:3.1\"]'"

# In the background (bash then leaves the launcher's SIGINT ignored; cleanup ends it with SIGTERM).
HOME="$home" XDG_CACHE_HOME="${XDG_CACHE_HOME:-$HOME/.cache}" ORVALE_MQTT_PORT="$port" ORVALE_SSH_PORT="$ssh_port" \
  "$launcher" --autoConnect true --autoConnectTo 127.0.0.1 \
  --versionUrl "$registry_url/version.json" "$@" &
launcher_pid=$!
status=0
wait "$launcher_pid" || status=$?
launcher_pid=""
exit "$status"
