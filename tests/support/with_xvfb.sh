#!/usr/bin/env bash
# Runs a command on the xcb platform inside a private X screen of the given size:
#   with_xvfb.sh WIDTHxHEIGHT command [args...]
# Xvfb picks a free display number itself (-displayfd), so runs started at the same moment do not
# race for one as xvfb-run -a can. The server ends with the command; the command's status is kept.
set -euo pipefail
size="$1"
shift
fifo_dir="$(mktemp -d "${TMPDIR:-/tmp}/orvale-xvfb.XXXXXX")"
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$fifo_dir"
}
trap cleanup EXIT
mkfifo "$fifo_dir/display"
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3> "$fifo_dir/display" 2> "$fifo_dir/xvfb.log" &
xvfb_pid=$!
display=""
if ! read -r -t 20 display < "$fifo_dir/display" || [ -z "$display" ]; then
  echo "with_xvfb: Xvfb did not start" >&2
  cat "$fifo_dir/xvfb.log" >&2 || true
  exit 1
fi
rc=0
DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$@" || rc=$?
exit "$rc"
