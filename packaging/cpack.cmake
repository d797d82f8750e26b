# SPDX-License-Identifier: MIT
# The Debian package: `cpack -G DEB` in a build folder (scripts/package.sh
# builds one with the flags Debian builds with and checks it with lintian).
set(CPACK_PACKAGE_NAME lumivex-config)
set(CPACK_PACKAGE_VENDOR Lumivex)
set(CPACK_PACKAGE_CONTACT "Lumivex <packaging@lumivex.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration utility for LUMIVEX access points and bridges")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads its platform and SVG icon plugins at run time: no library names them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# Qt's own texts (the buttons of its boxes, key names) in the user's language.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, qt6-wayland, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://lumivex.example/)
# The synopsis is CPACK_PACKAGE_DESCRIPTION_SUMMARY; this is the extended
# description below it, in lines of at most 80 characters (CPack indents them).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "For people who install and look after LUMIVEX wireless access points and
bridges. lumivex-config asks every device on the local network segment to
answer, lists each one by name and IPv4 address, and opens the chosen
device's web page in the default browser. It tells, for each device, on which
interface it answered and whether this computer can reach its address.
.
The package also brings lumivex-discover, the same search from the command
line with output as lines, JSON or CSV, and lumivex-sim, a device simulator
for demonstrations and tests without hardware.")
include(CPack)
