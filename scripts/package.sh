#!/usr/bin/env bash
# Builds the Debian package in build-package/ (Release, launcher only; build/ stays as it is) and
# prints the path of the .deb last. Run scripts/setup.sh once before. Warnings stay warnings here:
# GCC 12 reports false -Wrestrict hits inside std::string at -O3; build/ is where CI checks them.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-package
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DORVALE_BUILD_TESTS=OFF -DORVALE_BUILD_BENCH=OFF
cmake --build "$dir" --parallel "$(nproc)"
rm -f "$dir"/orvale-launcher_*.deb
(cd "$dir" && cpack -G DEB)
debs=("$dir"/orvale-launcher_*.deb)
[ -f "${debs[0]}" ] || { echo "package: cpack made no orvale-launcher_*.deb" >&2; exit 1; }
echo "$(pwd)/${debs[0]}"
