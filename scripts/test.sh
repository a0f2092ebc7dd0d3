#!/usr/bin/env bash
# Installs dependencies, builds, and runs every test. --sanitize builds and runs in build-sanitize/
# under AddressSanitizer and UndefinedBehaviorSanitizer: any report fails the test that made it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh "$@"
dir=build
[ "${1:-}" = "--sanitize" ] && dir=build-sanitize
# Leak checking stays off here: at exit Qt Quick's pixmap and texture cache still holds the images it
# loaded (the reports are all indirect, in Qt's own cache), in every test that shows a picture. The fuzz
# targets check our parsers for leaks.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
cd "$dir"
ctest --output-on-failure --parallel 2 --timeout 600
