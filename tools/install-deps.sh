#!/usr/bin/env bash
# Installs every Debian package that building and testing Corvane needs.
# Idempotent; run as root on Debian 12. Skips the network when all are present.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev libqt6opengl6-dev libgl-dev libglu1-mesa-dev
  libboost-dev libboost-system-dev libboost-thread-dev
  libpugixml-dev libfftw3-dev libmuparser-dev libssl-dev
  libsodium-dev libasound2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libftgl-dev libfreetype-dev
  xvfb xauth xdotool x11-utils x11-xkb-utils fonts-liberation openbox dbus tzdata
  breeze-icon-theme libqt6svg6 qt6-translations-l10n poppler-utils
  ccache lld
  unixodbc-dev odbcinst libsqliteodbc odbc-mariadb mariadb-server libsqlite3-dev
  libgsf-1-dev libfreexl-dev python3-xlwt libzip-dev libxlsxwriter-dev python3-openpyxl
  libespeak-ng-dev espeak-ng-data sox
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# Node.js runs the OPC UA test server; a machine with a node build of its own
# keeps it (Debian's npm package would conflict with that build's npm).
if ! command -v node >/dev/null && ! command -v npm >/dev/null; then
  missing+=(nodejs npm)
fi

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: these packages are missing and installing them needs root: ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  # The tests start their own database server on a private socket: the
  # packages' own services are not started by the install.
  policy=/usr/sbin/policy-rc.d
  made_policy=
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' > "$policy"
    chmod 755 "$policy"
    made_policy=1
  fi
  trap 'if [ -n "$made_policy" ]; then rm -f "$policy"; fi' EXIT
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The npm packages of the test servers, from their committed lockfiles.
for lock in platform/opc/ua/tests/server/package-lock.json; do
  dir=$(dirname "$lock")
  if [ -f "$lock" ] && [ ! -d "$dir/node_modules" ] && command -v npm >/dev/null; then
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
  fi
done
