# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package (scripts/package): everything `cmake --install` puts under /usr,
# with the run-time dependencies worked out from the programs by dpkg-shlibdeps. Its
# version is the project's version. Beside it, iomconf-dbgsym (a .ddeb) holds the
# programs' debug information, found by their build ids, so that a crash report from
# a user's installed programs can be read. With SOURCE_DATE_EPOCH set (scripts/package
# takes the last commit's time) every date in the package is that time.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME iomconf)
set(CPACK_PACKAGE_VENDOR "The iomconf developers")
set(CPACK_PACKAGE_CONTACT ${IOM_PACKAGE_CONTACT})
set(CPACK_PACKAGE_HOMEPAGE_URL "https://iomconf.example.org")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configurator of a programmable input/output controller module")
set(CPACK_PACKAGE_DESCRIPTION
    "Composes the program of an input/output controller module (relay outputs,
inputs, timers, variables, serial data ports, remote controls) as a list of
rules, saves it as a .qvl project and writes it to the module over a serial
line or TCP. Also holds iomconf-serial, the serial-only edition, iomconf-cli
for scripts and production lines, and the module simulator iomsim.")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Chinese text needs a CJK font; the toolkit's own dialogs speak Chinese with its
# translations; a desktop with Wayland alone needs the toolkit's Wayland platform.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk, qt6-translations-l10n, qt6-wayland")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Strips the programs in the package and keeps what was stripped for the dbgsym package
# (CPACK_STRIP_FILES would strip it before it could be kept).
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
