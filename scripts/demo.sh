#!/usr/bin/env bash
# Installs dependencies, builds, and starts the launcher.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != "offscreen" ]; then
  echo "demo: no display found. Run it in a virtual one:" >&2
  echo "  xvfb-run -a -s \"-screen 0 1600x1000x24 -nolisten tcp\" scripts/demo.sh" >&2
  exit 1
fi
bash scripts/setup.sh
bash scripts/build.sh
exec ./build/orvale-launcher "$@"
