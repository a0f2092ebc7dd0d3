#!/bin/bash
# Pictures of the schema form over the fixture, at 1600x1000 and 800x480, under Xvfb:
# /tmp/schema_form_<size>.png (a field message showing) and /tmp/schema_form_<size>_banner.png.
# Needs a built qml_tests; run from anywhere.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
build="${ORVALE_BUILD_DIR:-$root/build}"

shoot() {
  local size="$1" out="/tmp/schema_form_$1"
  local log
  log="$(mktemp)"
  xvfb-run -a -s "-screen 0 ${size}x24 -nolisten tcp" bash -c '
    "$1" -import "$2/qml" -input "$3" >"$4" 2>&1 &
    runner=$!
    for n in 1 2; do
      for _ in $(seq 1 300); do grep -q "shot-ready $n" "$4" && break; sleep 0.2; done
      suffix=""; [ "$n" = 2 ] && suffix="_banner"
      import -window root "$5$suffix.png"
    done
    wait "$runner"
  ' _ "$build/tests/qml_tests" "$build" "$here/shot_schema_form.qml" "$log" "$out"
  rm -f "$log"
  echo "$out.png $out"_banner.png
}

shoot 1600x1000
shoot 800x480
