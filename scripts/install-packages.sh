#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian 12 packages that building, running and testing need.
# Usage: scripts/install-packages.sh [run|test|package|bench]
set -euo pipefail

run_packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-svg-dev libqt6svg6 qt6-qpa-plugins libgl-dev
  qt6-tools-dev qt6-l10n-tools qt6-tools-dev-tools
  xdg-utils fonts-dejavu-core scdoc gzip
  librsvg2-bin  # rsvg-convert renders the icon's bitmaps at build time
  # lumivex-exporter: prometheus-cpp (its Exposer on civetweb), yaml-cpp for the
  # web configuration, libsystemd (journal, notify), libxcrypt (bcrypt)
  prometheus-cpp-dev libcivetweb-dev libyaml-cpp-dev libsystemd-dev libcrypt-dev
  # What the package recommends: Wayland, and Qt's own texts in the user's language.
  qt6-wayland qt6-translations-l10n
)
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
  # the exporter's tests: a real Prometheus and promtool, curl, systemd-analyze, strace
  prometheus curl systemd strace
)
package_packages=(dpkg-dev lintian appstream desktop-file-utils systemd)
# bench/exporter_bench.sh: node_exporter is the yardstick of a scrape's cost.
bench_packages=(prometheus-node-exporter curl)

packages=("${run_packages[@]}")
[ "${1:-run}" = test ] && packages+=("${test_packages[@]}")
[ "${1:-run}" = package ] && packages+=("${package_packages[@]}")
[ "${1:-run}" = bench ] && packages+=("${test_packages[@]}" "${bench_packages[@]}")

# One query for all: a start of the program that finds everything installed
# must cost next to nothing.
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
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
