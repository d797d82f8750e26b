#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian 12 packages that building, running and testing need.
# What the build needs is written once, as the Build-Depends of debian/control
# (installed with `apt-get build-dep`, which dpkg-buildpackage checks); the
# lists below are what each mode needs beside the build. The tests' packages
# are not Build-Depends: the package build builds no tests.
# Usage: scripts/install-packages.sh [run|test|package|bench]
set -euo pipefail
cd "$(dirname "$0")/.."

# Running the programs from the build folder: what the lumivex-config package
# depends on and recommends (Qt's platform plugins, Wayland, Qt's own texts in
# the user's language, the browser's opener), and a font.
run_packages=(qt6-qpa-plugins qt6-wayland qt6-translations-l10n xdg-utils fonts-dejavu-core)
test_packages=(
  libgtest-dev libbenchmark-dev clang libclang-rt-14-dev clang-format clang-tidy
  iproute2 nftables util-linux xvfb x11-utils xdotool imagemagick procps time openbox python3
  desktop-file-utils appstream
  chromium weston
  # the desktop's colour scheme through its settings portal, and its font through Qt's GTK theme
  xdg-desktop-portal xdg-desktop-portal-gtk dconf-gsettings-backend gsettings-desktop-schemas libglib2.0-bin
  dbus-daemon qt6-gtk-platformtheme
  dunst dbus dbus-x11  # the notification server of the window's end-to-end test, on a private session bus
  at-spi2-core python3-pyatspi  # what a screen reader reads of the window, through AT-SPI
  # the exporter's tests: a real Prometheus and promtool, curl, systemd-analyze,
  # systemd-socket-activate, strace, and openssl to make the TLS tests' certificates
  prometheus curl systemd strace openssl
  prometheus-blackbox-exporter  # probes the device pages the exporter lists on /targets
  prometheus-alertmanager  # delivers the example alert rules' alerts, and amtool checks its example
  dpkg-dev  # the releases test reads debian/changelog as dpkg does
)
# scripts/package.sh: dpkg-buildpackage, and the checks of what it built.
package_packages=(dpkg-dev lintian appstream desktop-file-utils systemd)
# bench/exporter_bench.sh: node_exporter is the yardstick of a scrape's cost.
bench_packages=(prometheus-node-exporter curl)

packages=("${run_packages[@]}")
[ "${1:-run}" = test ] && packages+=("${test_packages[@]}")
[ "${1:-run}" = package ] && packages+=("${package_packages[@]}")
[ "${1:-run}" = bench ] && packages+=("${test_packages[@]}" "${bench_packages[@]}")

# The Build-Depends' package names (the first of alternatives; debhelper-compat
# is debhelper's): what dpkg-checkbuilddeps would check, without its versions.
build_dependencies() {
  sed -n '/^Build-Depends:/,/^[^ #]/{/^Build-Depends:/p;/^ /p}' debian/control | sed 's/^Build-Depends://' |
    tr ',' '\n' | sed -E 's/[|].*//; s/\([^)]*\)|\[[^]]*\]|<[^>]*>|:[a-z]+//g; s/[[:space:]]//g; s/^debhelper-compat$/debhelper/' |
    grep -v '^$'
}
# dpkg-buildpackage also needs build-essential (the compiler), as apt-get build-dep installs it.
mapfile -t build_packages < <(echo build-essential; build_dependencies)
packages+=("${build_packages[@]}")

# A start of the program that finds everything installed must cost next to
# nothing: one query for all.
# dpkg-query fails on a package it has never heard of; its answer on the others stands.
installed=" $({ dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true; } |
  sed -n 's/^\([^ ]*\) install ok installed$/\1/p' | tr '\n' ' ')"
missing=()
for package in "${packages[@]}"; do
  [[ "$installed" == *" $package "* ]] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
extra=()
for package in "${missing[@]}"; do
  [[ " ${build_packages[*]} " == *" $package "* ]] || extra+=("$package")
done
"${sudo[@]}" apt-get update
# apt-get build-dep resolves the Build-Depends as dpkg-buildpackage checks them,
# versions included; then what the mode needs beside.
if [ ${#extra[@]} -lt ${#missing[@]} ]; then
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get build-dep -y --no-install-recommends ./
fi
if [ ${#extra[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${extra[@]}"
fi
