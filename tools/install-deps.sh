#!/usr/bin/env bash
# Installs every Debian package that building and testing Corvane needs.
# Idempotent; run as root on Debian 12. Skips the network when all are present.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev libqt6opengl6-dev libgl-dev libglu1-mesa-dev
  libboost-dev libboost-system-dev libboost-thread-dev
  libpugixml-dev libfftw3-dev libmuparser-dev libssl-dev
  libsodium-dev libasound2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libftgl-dev libfreetype-dev
  xvfb xauth xdotool x11-utils fonts-liberation openbox dbus tzdata
  breeze-icon-theme libqt6svg6 qt6-translations-l10n poppler-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: these packages are missing and installing them needs root: ${missing[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
