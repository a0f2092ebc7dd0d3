#!/usr/bin/env bash
# Installs dependencies, builds, and runs every test. --sanitize uses the ASan/UBSan build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh "$@"
dir=build
[ "${1:-}" = "--sanitize" ] && dir=build-sanitize
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
cd "$dir"
ctest --output-on-failure --parallel 2 --timeout 600
