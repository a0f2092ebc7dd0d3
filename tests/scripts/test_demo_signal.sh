#!/usr/bin/env bash
# scripts/demo.sh stops at SIGTERM while the launcher runs, and takes the launcher, the broker and the
# simulator with it, leaving no temporary files.
set -u
tmp=$(mktemp -d)
demo_pid=""
trap '[ -n "$demo_pid" ] && kill -KILL "$demo_pid" 2>/dev/null; rm -rf "$tmp"' EXIT
fail=0
check() { if [ "$2" != "$3" ]; then echo "FAIL: $1: expected $3, got $2"; fail=1; else echo "ok: $1"; fi; }

# Every process below `pid`, from /proc.
descendants() {
  local pid=$1 child
  for child in $(awk -v p="$pid" '$4 == p { print $1 }' /proc/[0-9]*/stat 2>/dev/null); do
    echo "$child"
    descendants "$child"
  done
}

mkdir -p "$tmp/tmpdir"
DEMO_SKIP_BUILD=1 DEMO_BUILD_DIR="$ORVALE_BUILD_DIR" QT_QPA_PLATFORM=offscreen TMPDIR="$tmp/tmpdir" \
  bash "$ORVALE_SOURCE_DIR/scripts/demo.sh" >"$tmp/out" 2>&1 &
demo_pid=$!

# Running: the launcher connected to the simulator's broker.
launcher=""
for _ in $(seq 1 300); do
  for p in $(descendants "$demo_pid"); do
    [ "$(readlink "/proc/$p/exe" 2>/dev/null)" = "$(readlink -f "$ORVALE_BUILD_DIR/orvale-launcher")" ] && launcher=$p
  done
  [ -n "$launcher" ] && grep -q "New client connected .* (p2, c1, k2)" "$tmp"/tmpdir/orvale-demo.*/broker.log 2>/dev/null && break
  sleep 0.1
done
[ -n "$launcher" ]; check "the launcher runs under the demo" $? 0
started=$(descendants "$demo_pid" | sort -u)
[ "$(echo "$started" | wc -w)" -ge 3 ]; check "broker, simulator and launcher started" $? 0

kill -TERM "$demo_pid"
status=""
for _ in $(seq 1 150); do
  if ! kill -0 "$demo_pid" 2>/dev/null; then
    wait "$demo_pid"; status=$?
    break
  fi
  sleep 0.1
done
check "the demo ends at SIGTERM with 143" "$status" 143
[ -n "$status" ] && demo_pid=""
left=""
for p in $started; do
  [ -d "/proc/$p" ] && [ "$(awk '{ print $3 }' "/proc/$p/stat" 2>/dev/null)" != "Z" ] && left="$left $p"
done
check "nothing it started is left running" "$left" ""
for p in $left; do kill -KILL "$p" 2>/dev/null; done
check "its temporary folder is gone" "$(cd "$tmp/tmpdir" && ls -d orvale-demo.* 2>/dev/null)" ""
[ $fail -eq 0 ] || cat "$tmp/out"
exit $fail
