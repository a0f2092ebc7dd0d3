#!/usr/bin/env bash
# Builds the Debian package, installs it with apt-get, runs the installed launcher (--help, then a few
# seconds offscreen against the device simulator and a private mosquitto on 127.0.0.1), validates the
# desktop entry and the metainfo, opens every page and dialog in the installed launcher, and removes
# the package again. Runs as root or with sudo.
#
# PACKAGE_CHECK_DEB=FILE  check this .deb instead of building one with scripts/package.sh
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
cd "$repo"

pkg=orvale-launcher
appdir=/usr/lib/$pkg
app_id=org.orvale.launcher
py=/usr/bin/python3
if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

deb="${PACKAGE_CHECK_DEB:-}"
[ -n "$deb" ] || deb="$(bash scripts/package.sh | tail -n 1)"
deb="$(realpath "$deb")"

work="$(mktemp -d "${TMPDIR:-/tmp}/orvale-package-check.XXXXXX")"
broker_pid=""
sim_pid=""
launcher_pid=""
installed_here=0

cleanup() {
  for pid in $launcher_pid $sim_pid $broker_pid; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in $launcher_pid $sim_pid $broker_pid; do
    wait "$pid" 2>/dev/null || true
  done
  if [ "$installed_here" = 1 ]; then
    $SUDO apt-get remove -y -q "$pkg" >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "package-check: FAIL: $1" >&2
  for f in "$work"/launcher.out "$work"/launcher.err "$work"/sim.out "$work"/broker.log; do
    [ -s "$f" ] && { echo "--- $(basename "$f")" >&2; tail -n 30 "$f" >&2; }
  done
  exit 1
}
ok() { echo "package-check: ok: $1"; }

echo "package-check: $deb"
dpkg-deb -f "$deb" Package Version Depends Recommends

# Install: apt-get resolves the Depends or reports what is missing.
installed_here=1
$SUDO apt-get install -y -q "$deb"
[ "$(dpkg-query -W -f='${Status}' "$pkg")" = "install ok installed" ] || fail "$pkg is not installed"
ok "installed with apt-get"

# Layout: a /usr/bin symlink to the executable, with its assets beside it.
[ -L /usr/bin/$pkg ] || fail "/usr/bin/$pkg is not a symlink"
[ "$(readlink -f /usr/bin/$pkg)" = "$appdir/$pkg" ] || fail "/usr/bin/$pkg does not lead to $appdir/$pkg"
for f in config.yaml orvale-registry.conf data.json bundle.json logo.png card.png; do
  [ -f "$appdir/assets/$f" ] || fail "$appdir/assets/$f is missing"
done
[[ "$(file -b /usr/share/icons/hicolor/256x256/apps/$app_id.png)" == "PNG image data, 256 x 256"* ]] ||
  fail "the hicolor PNG icon is missing or not 256x256"
[ -f /usr/share/icons/hicolor/scalable/apps/$app_id.svg ] || fail "the scalable icon is missing"
! readelf -d "$appdir/$pkg" | grep -qE "R(UN)?PATH" || fail "$appdir/$pkg carries a library search path"
ok "layout"

help="$(/usr/bin/$pkg --help)" || fail "/usr/bin/$pkg --help failed"
grep -q -- "--autoConnectTo" <<<"$help" || fail "--help does not list --autoConnectTo"
man_text="$(zcat /usr/share/man/man1/$pkg.1.gz)" || fail "the man page is missing"
grep -q "autoConnectTo" <<<"$man_text" || fail "the man page does not list autoConnectTo"
ok "--help and the man page"

desktop-file-validate /usr/share/applications/$app_id.desktop || fail "desktop-file-validate"
appstreamcli validate --no-net /usr/share/metainfo/$app_id.metainfo.xml || fail "appstreamcli validate"
ok "desktop entry and metainfo validate"

# A private broker and the simulated device, as in scripts/demo.sh.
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
$py tools/device-sim/device_sim.py --mqtt-port "$port" --registry-port 0 --rewrite-base \
  --ready-file "$work/sim.ready" > "$work/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 1 150); do
  [ -f "$work/sim.ready" ] && break
  kill -0 "$sim_pid" 2>/dev/null || fail "the device simulator stopped"
  sleep 0.2
done
[ -f "$work/sim.ready" ] || fail "the device simulator did not become ready"
registry_url="$($py -c 'import json, sys; print(json.load(open(sys.argv[1]))["registry_url"])' "$work/sim.ready")"

# HOME holds only the registry list naming the simulator, and APP_BUNDLE an empty folder: config.yaml
# and the images can only come from the installed assets beside the resolved executable.
mkdir -p "$work/home" "$work/bundle"
$py - "$registry_url/orvale-registry.conf" "$work/home/orvale-registry.conf" <<'EOF'
import sys, urllib.request
with urllib.request.urlopen(sys.argv[1], timeout=10) as r, open(sys.argv[2], "wb") as out:
    out.write(r.read())
EOF
(
  cd "$work"
  exec env HOME="$work/home" APP_BUNDLE="$work/bundle" XDG_CACHE_HOME="$work/cache" \
    XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen \
    QT_LOGGING_RULES="default.debug=true" ORVALE_MQTT_PORT="$port" \
    /usr/bin/$pkg --autoConnect true --autoConnectTo 127.0.0.1 --versionUrl "$registry_url/version.json"
) > "$work/launcher.out" 2> "$work/launcher.err" &
launcher_pid=$!

for _ in $(seq 1 100); do
  grep -q "MQTT::Connected" "$work/launcher.err" && grep -q "Got data for" "$work/launcher.out" && break
  kill -0 "$launcher_pid" 2>/dev/null || fail "the installed launcher ended early"
  sleep 0.2
done
grep -q "MQTT::Connected" "$work/launcher.err" || fail "the launcher did not connect to the simulated device"
grep -q "Got data for" "$work/launcher.out" || fail "the launcher did not load the simulator's catalog"
sleep 3
kill -0 "$launcher_pid" 2>/dev/null || fail "the installed launcher ended early"

# QML modules are loaded at run time, out of shlibdeps' sight: each one mapped now must be a Depends.
depends="$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/[ (].*//' | sed '/^$/d')"
awk '$6 ~ /\/qt6\/qml\/.*\.so$/ { print $6 }' "/proc/$launcher_pid/maps" | sort -u > "$work/qml-plugins"
while read -r so; do
  owner="$(dpkg -S "$so" | cut -d: -f1)" || fail "$so belongs to no Debian package"
  grep -qx "$owner" <<<"$depends" || fail "$so comes from $owner, which the package does not depend on"
done < "$work/qml-plugins"
[ -s "$work/qml-plugins" ] || fail "no QML plugin from the system was loaded"
grep -q "/qt6/qml/QtQuick/Controls" "/proc/$launcher_pid/maps" || fail "no Qt Quick Controls module was loaded"
if grep -E "does not exist anywhere|is not installed|failed to load component|Could not load icon font" "$work/launcher.err"; then
  fail "the launcher reported missing assets or QML"
fi
kill "$launcher_pid"
wait "$launcher_pid" 2>/dev/null || true
launcher_pid=""
ok "the installed launcher ran offscreen against the simulator, with its assets and QML"

# Pages and dialogs load their QML only when opened (the folder chooser lists folders with
# Qt.labs.folderlistmodel): the installed launcher opens each in turn and quits, failing on any QML
# warning, and every QML plugin it maps meanwhile is held to the same rule.
pages=("home" "drawer" "cart" "additional licence terms" "detail" "folder chooser" "configure" "API viewer"
  "home again" "wizard" "host-key" "unsupported-device")
tour() {
  local platform="$1"
  shift
  (
    cd "$work"
    exec env HOME="$work/home" APP_BUNDLE="$work/bundle" XDG_CACHE_HOME="$work/cache" \
      XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM="$platform" \
      ORVALE_MQTT_PORT="$port" ORVALE_PAGE_TOUR=orvale-mqtt-bridge "$@" \
      /usr/bin/$pkg --autoConnect true --autoConnectTo 127.0.0.1 --versionUrl "$registry_url/version.json"
  ) > "$work/launcher.out" 2> "$work/launcher.err" &
  launcher_pid=$!
  : > "$work/tour-plugins"
  # Under xvfb-run the launcher is the wrapper's child.
  while kill -0 "$launcher_pid" 2>/dev/null; do
    for p in "$launcher_pid" $(pgrep -P "$launcher_pid" || true); do
      [ "$(readlink "/proc/$p/exe" 2>/dev/null)" = "$appdir/$pkg" ] || continue
      awk '$6 ~ /\/qt6\/qml\/.*\.so$/ { print $6 }' "/proc/$p/maps" 2>/dev/null >> "$work/tour-plugins"
    done
    sleep 0.1
  done
  local rc=0
  wait "$launcher_pid" || rc=$?
  launcher_pid=""
  [ "$rc" = 0 ] || fail "the page tour on $platform ended with status $rc"
  for page in "${pages[@]}"; do
    grep -qx "opened $page" "$work/launcher.out" || fail "the page tour on $platform did not open the $page"
  done
  grep -q "folderlistmodel" "$work/tour-plugins" || fail "the folder chooser did not load Qt.labs.folderlistmodel"
  while read -r so; do
    owner="$(dpkg -S "$so" | cut -d: -f1)" || fail "$so belongs to no Debian package"
    grep -qx "$owner" <<<"$depends" || fail "an open page maps $so from $owner, which the package does not depend on"
  done < <(sort -u "$work/tour-plugins")
  ok "the installed launcher opened every page and dialog on $platform, with every QML module in Depends"
}
tour offscreen
if command -v xvfb-run > /dev/null; then
  tour xcb xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp"
fi

$SUDO apt-get remove -y -q "$pkg"
installed_here=0
if dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "ok installed"; then
  fail "$pkg is still installed"
fi
for f in /usr/bin/$pkg "$appdir" /usr/share/applications/$app_id.desktop /usr/share/metainfo/$app_id.metainfo.xml; do
  if [ -e "$f" ] || [ -L "$f" ]; then fail "$f is still there after the removal"; fi
done
ok "removed"
