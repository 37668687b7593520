#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Lantrix needs.
# This is the only place packages are listed. Safe to run again: it returns
# quickly when everything is already present.
set -euo pipefail

# Packages from the stable suite.
PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libcjson-dev libpng-dev
  clang libclang-rt-14-dev
  zenity xdg-utils
  libvulkan-dev vulkan-validationlayers vulkan-tools
  glslang-dev glslang-tools spirv-tools libspirv-cross-c-shared-dev
  libsdl2-dev libx11-dev libxi-dev xvfb xauth xclip x11-utils xdotool imagemagick openbox
  libembree-dev libmeshoptimizer-dev libnanoflann-dev nodejs libosd-dev
  python3-scipy librsvg2-bin
  libtiff-dev libtinyexr-dev libzstd-dev liblz4-dev libzip-dev libjpeg62-turbo-dev
  libpython3.11-dev python3.11 python3-pip
  python3-pil python3-mapbox-earcut python3-numpy openimageio-tools python3-openimageio openexr libtiff-tools zstd libnvtt-bin
  libfreetype-dev fonts-dejavu-core
  assimp-utils python3-stl admesh opencollada-tools libxml2-utils
  libassimp-dev
  libhdf5-dev hdf5-tools
  graphviz mold
  libcurl4-openssl-dev libssl-dev curl openssl
  libarchive-tools
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libx264-dev ffmpeg
  blender
  libcgal-dev
  geographiclib-tools
)
# Packages that must come from bookworm-backports: lavapipe 25 has the
# descriptor indexing the device layer needs; bookworm's own 22.3 does not.
BACKPORTS=(mesa-vulkan-drivers)
BACKPORTS_MIN_VERSION=25

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

missing=()
for p in "${PACKAGES[@]}"; do installed "$p" || missing+=("$p"); done
# Some nodejs builds carry npm themselves; Debian's ships it separately.
command -v npm >/dev/null 2>&1 || missing+=(npm)
missing_bp=()
for p in "${BACKPORTS[@]}"; do
  v="$(dpkg-query -W -f='${Version}' "$p" 2>/dev/null || true)"
  if [ -z "$v" ] || dpkg --compare-versions "$v" lt "$BACKPORTS_MIN_VERSION"; then missing_bp+=("$p"); fi
done

# Test oracles from the npm registry, each pinned by its tests/<name>/package-lock.json;
# only the tests run them, the program never links them.
install_test_oracles() {
  local tests oracle
  tests="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests"
  for oracle in mikktspace:mikktspace gltf:gltf-validator; do
    if [ ! -f "$tests/${oracle%%:*}/node_modules/${oracle#*:}/package.json" ]; then
      npm ci --prefix "$tests/${oracle%%:*}" --no-audit --no-fund
    fi
  done
}

if [ ${#missing[@]} -eq 0 ] && [ ${#missing_bp[@]} -eq 0 ]; then
  install_test_oracles
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages (${missing[*]} ${missing_bp[*]}); run as root to install them" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive

# Adds bookworm-backports from the same mirror the machine already uses for bookworm.
add_backports() {
  if grep -rqs "bookworm-backports" /etc/apt/sources.list /etc/apt/sources.list.d/; then return; fi
  local uri=""
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    uri="$(awk '/^URIs:/{u=$2} /^Suites:/{ if ($0 ~ /(^| )bookworm( |$)/) { print u; exit } }' "$f")"
    [ -n "$uri" ] && break
  done
  if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
    uri="$(awk '$1=="deb" && $3=="bookworm" {print $2; exit}' /etc/apt/sources.list)"
  fi
  if [ -z "$uri" ]; then
    echo "install-deps: cannot find the bookworm mirror in apt's sources" >&2
    exit 1
  fi
  printf 'Types: deb\nURIs: %s\nSuites: bookworm-backports\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$uri" > /etc/apt/sources.list.d/lantrix-backports.sources
}

[ ${#missing_bp[@]} -gt 0 ] && add_backports
apt-get update -q
if [ ${#missing[@]} -gt 0 ]; then
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
if [ ${#missing_bp[@]} -gt 0 ]; then
  apt-get install -y -q --no-install-recommends -t bookworm-backports "${missing_bp[@]}"
fi
install_test_oracles
