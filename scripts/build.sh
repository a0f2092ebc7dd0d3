#!/usr/bin/env bash
# Configures and builds into build/ (or build-sanitize/ with --sanitize).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build
args=()
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-sanitize
  args+=(-DORVALE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DORVALE_BUILD_BENCH=OFF)
fi
# ORVALE_WERROR=ON (set by CI) makes every compiler warning an error.
args+=(-DORVALE_WERROR="${ORVALE_WERROR:-OFF}")
cmake -S . -B "$dir" -G Ninja "${args[@]}"
cmake --build "$dir" --parallel "$(nproc)"
