#!/usr/bin/env bash
# Fails when a C++ file of ours drifts from the project's .clang-format.
set -euo pipefail
cd "${ORVALE_SOURCE_DIR:-$(dirname "$0")/../..}"
mapfile -t files < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp')
[ ${#files[@]} -gt 0 ] || { echo "no sources found"; exit 1; }
clang-format --dry-run -Werror "${files[@]}"
echo "clang-format: ${#files[@]} files clean"
