#!/usr/bin/env bash
# The one list of Debian packages the build, the programs and the tests need.
# Installs whatever is missing (through sudo when not root); a no-op when all are present.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libminizip-dev
  libsqlite3-0
  tzdata unicode-cldr-core
  fontconfig fonts-dejavu-core fonts-liberation2
  nodejs npm xplanet-images python3 python3-pil
  fonts-crosextra-carlito fonts-open-sans qt6-image-formats-plugins alsa-utils
  xvfb xauth xdotool imagemagick libx11-6 libxdamage1 libxcb1-dev adwaita-icon-theme
  libgeos-dev libboost-dev
  gdal-bin python3-pyshp python3-dbfread
  clang libclang-rt-14-dev
  python3-openpyxl
  libcairo2-dev python3-cairo
  libbz2-dev
  zip p7zip-full sqlite3 file shared-mime-info xdg-user-dirs desktop-file-utils x11-common
  x11-xserver-utils python3-gdal python3-lxml python3-shapely python3-pyproj python3-ephem
  python3-skyfield python3-babel python3-magic python3-icu python3-freetype
  libreoffice-calc-nogui
  python3-gi gir1.2-glib-2.0 python3-numpy
)

missing=()
for p in "${PACKAGES[@]}"; do
  # A Node.js installed another way (with its own npm) serves as well as Debian's.
  case "$p" in
    nodejs) command -v node >/dev/null 2>&1 && continue ;;
    npm) command -v npm >/dev/null 2>&1 && continue ;;
  esac
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
