#!/usr/bin/env bash
# Shared by scripts/run and scripts/test: installs the Debian packages the project needs
# (only those missing), then configures and builds into build/.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

packages=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-svg-dev libgl-dev
  libsqlite3-dev libssl-dev libsecret-1-dev
  python3 python3-venv
  dbus dbus-x11 gnome-keyring libgcr-base-3-1 libsecret-tools
  libxml2-dev libxml2-utils libicu-dev
  translate-toolkit qt6-l10n-tools valgrind
  fonts-noto-core fonts-noto-cjk fonts-noto-color-emoji
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]})); then
  echo "Installing missing packages: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

build_dir="${LIRN_BUILD_DIR:-$root/build}"
export CCACHE_BASEDIR="$root"
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="${LIRN_BUILD_TYPE:-Release}" >/dev/null
cmake --build "$build_dir" --parallel "${LIRN_JOBS:-$(nproc)}"
