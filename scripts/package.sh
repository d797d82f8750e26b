#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package with the flags Debian builds with (dpkg-buildflags,
# all hardening on), checks it with lintian (no error, no warning) and its
# desktop entry and metainfo as it lays them down (appstreamcli), and, with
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
root=build-deb/package-root
rm -rf "$root"
dpkg-deb -x "$deb" "$root"
echo "== appstreamcli, desktop-file-validate" >&2
appstreamcli validate-tree --pedantic --no-net "$root" >&2
desktop-file-validate "$root/usr/share/applications/com.lumivex.Config.desktop" >&2
# The whole listing first: grep -q would stop reading early and fail the pipe.
contents="$(dpkg-deb -c "$deb")"
for page in lumivex-config lumivex-discover lumivex-sim; do
  grep -q "/usr/share/man/man1/$page.1.gz" <<<"$contents" || { echo "no manual page $page in $deb" >&2; exit 1; }
done

if [ "${1:-}" = --install ]; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  remove_package() {
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get remove -y lumivex-config >&2
  }
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y "./$deb" >&2
  # Installed only for the checks: a failed one must not leave it behind.
  trap remove_package EXIT
  /usr/bin/lumivex-discover --version
  /usr/bin/lumivex-sim --version
  env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/lumivex-config --version
  # A system that keeps no manual pages (path-exclude in dpkg.cfg.d) has none to show.
  if [ -e /usr/share/man/man1/lumivex-discover.1.gz ] && command -v man >/dev/null; then
    page="$(MANWIDTH=80 man -P cat lumivex-discover)"
    grep -q "lumivex-discover - find" <<<"$page" || { echo "man lumivex-discover fails" >&2; exit 1; }
  fi
  trap - EXIT
  remove_package
fi
echo "$deb"
