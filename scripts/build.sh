#!/usr/bin/env bash
# Configures and builds into build/ (or, with --sanitize, build-sanitize/: Debug with ASan and UBSan,
# no benchmarks).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build
args=()
werror="${ORVALE_WERROR:-OFF}"
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-sanitize
  args+=(-DORVALE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DORVALE_BUILD_BENCH=OFF)
  # GCC 12 reports false -Wmaybe-uninitialized inside libstdc++'s <regex> in this configuration;
  # warnings are checked as errors in build/, over the same sources.
  werror=OFF
fi
# ORVALE_WERROR=ON (set by CI) makes every compiler warning an error.
args+=(-DORVALE_WERROR="$werror")
cmake -S . -B "$dir" -G Ninja "${args[@]}"
cmake --build "$dir" --parallel "$(nproc)"
