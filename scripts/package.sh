#!/usr/bin/env bash
# Builds the Debian package with the flags Debian builds with (dpkg-buildflags,
# all hardening on), checks it with lintian (no error, no warning), and, with
# --install, installs it, runs the programs from /usr/bin and removes it again.
# Usage: scripts/package.sh [--install]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh package

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
scripts/build.sh package -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >&2
rm -f build-deb/*.deb
cpack --preset package >&2
deb="$(ls build-deb/lumivex-config_*.deb)"
echo "== lintian $deb" >&2
lintian --fail-on error,warning --info --display-info "$deb" >&2

if [ "${1:-}" = --install ]; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y "./$deb" >&2
  /usr/bin/lumivex-discover --version
  /usr/bin/lumivex-sim --version
  env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/lumivex-config --version
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get remove -y lumivex-config >&2
fi
echo "$deb"
