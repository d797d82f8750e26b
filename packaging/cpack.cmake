# SPDX-License-Identifier: MIT
# The Debian packages: `cpack -G DEB` in a build folder (scripts/package.sh
# builds them with the flags Debian builds with and checks them with lintian).
# Two binary packages from the one source, by install component:
# lumivex-config (the window, the command-line tools: the components
# Unspecified and window) and prometheus-lumivex-exporter (exporter).
set(CPACK_PACKAGE_NAME lumivex-config)
set(CPACK_PACKAGE_VENDOR Lumivex)
set(CPACK_PACKAGE_CONTACT "Lumivex <packaging@lumivex.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Each package's synopsis is the first line of its description below. CPack
# would put this summary before every package's description unless it is
# CPack's own default, so it is that.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_NAME} built using CMake")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_COMPONENTS_ALL Unspecified exporter)
if(LUMIVEX_BUILD_UI)
  list(APPEND CPACK_COMPONENTS_ALL window)
endif()
set(CPACK_COMPONENT_UNSPECIFIED_GROUP config)
set(CPACK_COMPONENT_WINDOW_GROUP config)
set(CPACK_COMPONENT_EXPORTER_GROUP exporter)
set(CPACK_DEBIAN_CONFIG_PACKAGE_NAME lumivex-config)
set(CPACK_DEBIAN_EXPORTER_PACKAGE_NAME prometheus-lumivex-exporter)
set(CPACK_DEBIAN_CONFIG_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_EXPORTER_FILE_NAME DEB-DEFAULT)
# Qt loads its platform and SVG icon plugins at run time: no library names them.
set(CPACK_DEBIAN_CONFIG_PACKAGE_DEPENDS "qt6-qpa-plugins")
# Qt's own texts (the buttons of its boxes, key names) in the user's language.
set(CPACK_DEBIAN_CONFIG_PACKAGE_RECOMMENDS "qt6-translations-l10n, qt6-wayland, xdg-utils")
# The maintainer scripts enable and start the service as debhelper's would.
set(CPACK_DEBIAN_EXPORTER_PACKAGE_DEPENDS "init-system-helpers (>= 1.52)")
set(CPACK_DEBIAN_EXPORTER_PACKAGE_SUGGESTS "prometheus")
set(CPACK_DEBIAN_EXPORTER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_EXPORTER_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/packaging/exporter/debian/conffiles
  ${PROJECT_SOURCE_DIR}/packaging/exporter/debian/postinst
  ${PROJECT_SOURCE_DIR}/packaging/exporter/debian/prerm
  ${PROJECT_SOURCE_DIR}/packaging/exporter/debian/postrm)
set(CPACK_DEBIAN_EXPORTER_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_EXPORTER_DESCRIPTION "Prometheus exporter for LUMIVEX access points and bridges
lumivex-exporter searches the local network segment for LUMIVEX wireless
access points and bridges every period and serves, for Prometheus to scrape,
whether each device answers, when it last answered and was first seen, and
how the searches went. Found, lost and changed devices go to the systemd
journal. It runs as a hardened systemd service, one per site; Prometheus
gathers the sites and alerts when a device goes.
.
The package brings the service, its defaults file, the manual page, and
examples for Prometheus: a scrape job and alert rules with their unit tests.")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://lumivex.example/)
# The synopsis is CPACK_PACKAGE_DESCRIPTION_SUMMARY; this is the extended
# description below it, in lines of at most 80 characters (CPack indents them).
set(CPACK_DEBIAN_CONFIG_DESCRIPTION "configuration utility for LUMIVEX access points and bridges
For people who install and look after LUMIVEX wireless access points and
bridges. lumivex-config asks every device on the local network segment to
answer, lists each one by name and IPv4 address, and opens the chosen
device's web page in the default browser. It tells, for each device, on which
interface it answered and whether this computer can reach its address.
.
The package also brings lumivex-discover, the same search from the command
line with output as lines, JSON or CSV, and lumivex-sim, a device simulator
for demonstrations and tests without hardware.")
include(CPack)
