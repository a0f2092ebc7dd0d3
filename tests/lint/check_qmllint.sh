#!/usr/bin/env bash
# Fails on any qmllint warning in our QML files (informational notes are allowed).
set -euo pipefail
src="${ORVALE_SOURCE_DIR:-$(dirname "$0")/../..}"
build="${ORVALE_BUILD_DIR:-$src/build}"
qmllint=/usr/lib/qt6/bin/qmllint
cd "$src"
mapfile -t files < <(git ls-files -- 'src/*.qml')
[ ${#files[@]} -gt 0 ] || { echo "no QML files found"; exit 1; }
out=$("$qmllint" -I "$build/qml" "${files[@]}" 2>&1) && status=0 || status=$?
warnings=$(grep -c '^Warning' <<<"$out" || true)
if [ "$status" -ne 0 ] || [ "$warnings" -ne 0 ]; then
  grep -A2 '^Warning' <<<"$out" | head -200
  echo "qmllint: $warnings warnings (exit $status)"
  exit 1
fi
echo "qmllint: ${#files[@]} files clean"
