# Two Debian packages from one build: `cpack -G DEB` in the build folder
# (scripts/package.sh makes the build for the prefix /usr and checks them).
# Each install COMPONENT (cmake/Install.cmake) is one package; the run-time
# dependencies are read from the ELF files each one holds.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_VENDOR "Tavimere Software")
set(CPACK_PACKAGE_CONTACT "Tavimere Software <${PELLOMAR_SUPPORT_EMAIL}>")
set(CPACK_PACKAGE_HOMEPAGE_URL "${PELLOMAR_WEBSITE}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
# Installed with DESTDIR, so the paths fixed at configure time hold and the
# desktop caches are left to the system's triggers.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/packages")

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL pellomar gateway)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_PELLOMAR_PACKAGE_NAME pellomar)
set(CPACK_DEBIAN_PELLOMAR_PACKAGE_SECTION news)
# Qt loads its display platform as a plugin, which no ELF file names; the
# program opens libcurl (7.87 for CURLOPT_QUICK_EXIT), libproxy and Hunspell itself;
# the service's certificate is checked against the system's CA store.
set(CPACK_DEBIAN_PELLOMAR_PACKAGE_DEPENDS "qt6-qpa-plugins, libcurl4 (>= 7.87.0), libproxy1v5 (>= 0.4.18), libhunspell-1.7-0, ca-certificates")
# Qt's own catalogues, for its dialogs and buttons in the user's language.
set(CPACK_DEBIAN_PELLOMAR_PACKAGE_RECOMMENDS "qt6-wayland, qt6-translations-l10n")
set(CPACK_COMPONENT_PELLOMAR_DESCRIPTION "composer for Usenet articles
Pellomar writes Usenet articles in one window (sender, newsgroups, subject,
organization, CC, Reply-To, further header fields, signature and body),
previews them as the posting service renders them and posts them through a
web posting service such as corvalen-gateway.")

set(CPACK_DEBIAN_GATEWAY_PACKAGE_NAME corvalen-gateway)
set(CPACK_COMPONENT_GATEWAY_DESCRIPTION "web posting gateway for Usenet articles
corvalen-gateway takes articles posted over HTTP, as Pellomar sends them,
and stores them in a spool folder or posts them to a news server over NNTP.
It hands out registration cookies on a sign-up page. A hardened systemd unit
runs it as a user of its own.")

include(CPack)
