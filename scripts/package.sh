#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages (lumivex-config and prometheus-lumivex-exporter)
# from the source package debian/ with dpkg-buildpackage, checks them with
# lintian (no error, no warning), the desktop entry and metainfo as they lay
# them down (appstreamcli), and, with --install, installs them, runs the
# programs from /usr/bin, checks the exporter's unit where it landed and
# removes them again.
# dpkg-buildpackage builds in the source tree and writes its results beside
# it: it builds in a copy of this tree, build-deb/source/, so that they land
# in build-deb/.
# Usage: scripts/package.sh [--install]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh package

rm -rf build-deb/source
mkdir -p build-deb/source
rm -f build-deb/*.deb build-deb/*.ddeb build-deb/*.changes build-deb/*.buildinfo
# The tree as it is, edits included, without what builds and packaging left
# in it. In a checkout, git names the files: the tree's folders may change
# meanwhile (CI fuzzes beside this, in build-fuzz/), which tar would fail on.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard | tar --null --ignore-failed-read -T - -cf - | tar -C build-deb/source -xf -
else
  tar --exclude=./.git --exclude='./build*' --exclude=./artifacts --exclude='./obj-*' -cf - . | tar -C build-deb/source -xf -
fi
(cd build-deb/source && DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:-parallel=$(nproc)}" dpkg-buildpackage -us -uc -b) >&2
version="$(dpkg-parsechangelog -S Version)"
arch="$(dpkg --print-architecture)"
deb="build-deb/lumivex-config_${version}_${arch}.deb"
exporter_deb="build-deb/prometheus-lumivex-exporter_${version}_${arch}.deb"
echo "== lintian" >&2
lintian --fail-on error,warning --info --display-info "build-deb/lumivex_${version}_${arch}.changes" >&2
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
grep -q "lumivex-exporter" <<<"$contents" && { echo "$deb holds the exporter's files" >&2; exit 1; }
exporter_contents="$(dpkg-deb -c "$exporter_deb")"
for file in /usr/bin/lumivex-exporter /usr/share/man/man1/lumivex-exporter.1.gz /lib/systemd/system/lumivex-exporter.service \
  /etc/default/prometheus-lumivex-exporter /usr/share/bash-completion/completions/lumivex-exporter \
  /usr/share/doc/prometheus-lumivex-exporter/examples/lumivex-alerts.yml \
  /usr/share/doc/prometheus-lumivex-exporter/examples/alertmanager-lumivex.yml \
  /usr/share/doc/prometheus-lumivex-exporter/examples/prometheus-scrape.yml; do
  grep -q " \.$file\$" <<<"$exporter_contents" || { echo "no $file in $exporter_deb" >&2; exit 1; }
done
# The defaults file is the administrator's (a conffile), and the service is
# enabled and started by the maintainer scripts that dh_installsystemd wrote.
grep -qx /etc/default/prometheus-lumivex-exporter <<<"$(dpkg-deb -I "$exporter_deb" conffiles)" ||
  { echo "/etc/default/prometheus-lumivex-exporter is no conffile of $exporter_deb" >&2; exit 1; }
postinst="$(dpkg-deb -I "$exporter_deb" postinst)"
for action in "deb-systemd-helper enable 'lumivex-exporter.service'" "deb-systemd-invoke \$_dh_action 'lumivex-exporter.service'"; do
  grep -qF "$action" <<<"$postinst" || { echo "the postinst of $exporter_deb lacks: $action" >&2; exit 1; }
done

if [ "${1:-}" = --install ]; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  remove_package() {
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get purge -y lumivex-config prometheus-lumivex-exporter >&2
    [ "${own_policy:-0}" -eq 0 ] || "${sudo[@]}" rm -f "$policy"
  }
  # The exporter's maintainer scripts start its service where systemd runs;
  # here it must not start: with no arguments it would broadcast on this
  # machine's networks. policy-rc.d forbids starting services while installing.
  policy=/usr/sbin/policy-rc.d
  own_policy=0
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | "${sudo[@]}" tee "$policy" >/dev/null
    "${sudo[@]}" chmod 755 "$policy"
    own_policy=1
  fi
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y "./$deb" "./$exporter_deb" >&2
  # Installed only for the checks: a failed one must not leave it behind.
  trap remove_package EXIT
  /usr/bin/lumivex-discover --version
  /usr/bin/lumivex-sim --version
  env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/lumivex-config --version
  /usr/bin/lumivex-exporter --version
  # The unit as installed, against the program as installed.
  systemd-analyze verify --man=no /lib/systemd/system/lumivex-exporter.service >&2
  systemd-analyze security --offline=yes --threshold=20 /lib/systemd/system/lumivex-exporter.service >/dev/null
  # Enabled by the postinst (started too where systemd runs and policy-rc.d allows).
  [ -L /etc/systemd/system/multi-user.target.wants/lumivex-exporter.service ] ||
    { echo "installing did not enable lumivex-exporter.service" >&2; exit 1; }
  # A system that keeps no manual pages (path-exclude in dpkg.cfg.d) has none to show.
  if [ -e /usr/share/man/man1/lumivex-discover.1.gz ] && command -v man >/dev/null; then
    page="$(MANWIDTH=80 man -P cat lumivex-discover)"
    grep -q "lumivex-discover - find" <<<"$page" || { echo "man lumivex-discover fails" >&2; exit 1; }
  fi
  trap - EXIT
  remove_package
  [ "$own_policy" -eq 0 ] || "${sudo[@]}" rm -f "$policy"
fi
echo "$deb"
