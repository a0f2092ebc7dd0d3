#!/usr/bin/env bash
# Installs everything the build, the tests, the fuzz targets and the demo need. Safe to run again.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

APT_PACKAGES=(
  build-essential cmake ninja-build pkg-config git ccache clang-format
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qt6-tools-dev-tools libqt6svg6-dev qt6-l10n-tools
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-window qml6-module-qtquick-layouts qml6-module-qtqml-workerscript
  qml6-module-qtquick-dialogs qml6-module-qttest qml6-module-qtqml qml6-module-qtqml-models
  qml6-module-qtquick-shapes qml6-module-qt-labs-folderlistmodel
  libqt6opengl6-dev
  mosquitto mosquitto-clients
  libssh-dev libyaml-cpp-dev nlohmann-json3-dev libcli11-dev
  libmd4c-dev libmd4c-html0-dev libgumbo-dev zlib1g-dev libsimdjson-dev libmozjs-102-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-paho-mqtt python3-asyncssh python3-zeroconf python3-jinja2 python3-pil
  iproute2 openssh-client openssh-server dropbear-bin xvfb xauth imagemagick fonts-dejavu-core
  curl ca-certificates
  help2man librsvg2-bin desktop-file-utils appstream dpkg-dev file
  clang libclang-rt-14-dev llvm-14
)
# npm fetches the icon fonts; a machine with its own Node.js keeps it.
command -v npm >/dev/null 2>&1 || APT_PACKAGES+=(nodejs npm)

if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi

missing=()
for p in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  # The tests run their own sshd inside namespaces; the package must not start one for the machine.
  if [[ " ${missing[*]} " == *" openssh-server "* ]]; then
    $SUDO mkdir -p /etc/ssh && $SUDO touch /etc/ssh/sshd_not_to_be_run
  fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Icon fonts: pinned npm package, cached outside the repository.
ICONS_VERSION="1.13.12"
CACHE="${ORVALE_CACHE:-$HOME/.cache/orvale-launcher}"
ICONS_DIR="$CACHE/material-icons-$ICONS_VERSION"
if [ ! -f "$ICONS_DIR/node_modules/material-icons/index.d.ts" ]; then
  mkdir -p "$ICONS_DIR"
  ( cd "$ICONS_DIR" && [ -f package.json ] || echo '{"name":"orvale-icons","private":true}' > "$ICONS_DIR/package.json"
    cd "$ICONS_DIR" && npm install --no-audit --no-fund --silent "material-icons@$ICONS_VERSION" )
fi
echo "$ICONS_DIR/node_modules/material-icons" > "$CACHE/material-icons.path"
