#!/usr/bin/env bash
# The launcher's page tour against the simulator and a private broker: every page and dialog opens
# and the launcher ends with 0. It is no user option.
set -u
bin="$ORVALE_BUILD_DIR/orvale-launcher"
py=/usr/bin/python3
tmp=$(mktemp -d)
pids=""
trap 'for p in $pids; do kill "$p" 2>/dev/null; done; wait 2>/dev/null; rm -rf "$tmp"' EXIT
fail=0
check() { if [ "$2" != "$3" ]; then echo "FAIL: $1: expected $3, got $2"; fail=1; else echo "ok: $1"; fi; }

port="$($py -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
printf 'listener %s 127.0.0.1\nallow_anonymous true\npersistence false\n' "$port" > "$tmp/mosquitto.conf"
mosquitto -c "$tmp/mosquitto.conf" > "$tmp/broker.out" 2>&1 &
pids="$!"
$py "$ORVALE_SOURCE_DIR/tools/device-sim/device_sim.py" --mqtt-port "$port" --registry-port 0 --rewrite-base \
  --ready-file "$tmp/sim.ready" > "$tmp/sim.out" 2>&1 &
pids="$pids $!"
for _ in $(seq 1 150); do [ -f "$tmp/sim.ready" ] && break; sleep 0.1; done
url="$($py -c 'import json, sys; print(json.load(open(sys.argv[1]))["registry_url"])' "$tmp/sim.ready")"
mkdir -p "$tmp/home"
printf '{"items":[{"name":"sim","public_data_url":"%s/data.json","public_bundle_url":"%s/bundle.json"}]}' \
  "$url" "$url" > "$tmp/home/orvale-registry.conf"

tour() {
  timeout 60 env HOME="$tmp/home" APP_BUNDLE="$ORVALE_SOURCE_DIR" XDG_CACHE_HOME="$tmp/cache" \
    XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" QT_QPA_PLATFORM=offscreen ORVALE_MQTT_PORT="$port" \
    ORVALE_PAGE_TOUR=orvale-mqtt-bridge "$@" --autoConnect true --autoConnectTo 127.0.0.1 \
    --versionUrl "$url/version.json" > "$tmp/out" 2> "$tmp/err"
}

tour "$bin"; check "the tour ends with 0" $? 0
for page in home drawer cart "additional licence terms" detail "folder chooser" configure "API viewer" \
  "home again" wizard host-key unsupported-device; do
  grep -qx "opened $page" "$tmp/out"; check "opened $page" $? 0
done
grep -q "page tour:" "$tmp/err"; check "no failure reported" $? 1

"$bin" --help | grep -qi "tour"; check "--help does not mention the tour" $? 1
exit $fail
