# The Debian package (scripts/package): everything `cmake --install` puts under /usr,
# with the run-time dependencies worked out from the programs by dpkg-shlibdeps. Its
# version is the project's version.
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
set(CPACK_STRIP_FILES ON)
include(CPack)
