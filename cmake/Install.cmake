# Paths written into installed files (the unit, the manuals) are fixed when the
# build is configured: packages are made from a build for the prefix /usr
# (scripts/package.sh).
#
# Everything installed belongs to one of two packages (cmake/Packaging.cmake):
#   COMPONENT pellomar  the composer: its program, the modules it loads from
#                       PELLOMAR_MODULE_DIR, desktop entry, icon, MIME type,
#                       metainfo, manual
#   COMPONENT gateway   corvalen-gateway: its program, manual, systemd unit
# An install(TARGETS ...) or install(FILES ...) with one of these components is
# packaged with no further change; the package's dependencies are read from
# the ELF files it holds.
include(GNUInstallDirs)

# Modules the composer loads at run time, below the prefix.
set(PELLOMAR_MODULE_DIR "${CMAKE_INSTALL_LIBDIR}/pellomar")
set(PELLOMAR_SYSTEMD_UNIT_DIR "lib/systemd/system" CACHE STRING "Where the gateway's systemd unit goes, below the prefix")
set(PELLOMAR_SYSTEMD_UNIT_FULL_DIR "${CMAKE_INSTALL_PREFIX}/${PELLOMAR_SYSTEMD_UNIT_DIR}")
set(PELLOMAR_GATEWAY_DOC_DIR "${CMAKE_INSTALL_FULL_DATAROOTDIR}/doc/corvalen-gateway")

# The newest release in the metainfo dates the manuals; it must be this version.
file(READ ${CMAKE_SOURCE_DIR}/data/pellomar.metainfo.xml _metainfo)
if(NOT _metainfo MATCHES "<release version=\"([^\"]+)\" date=\"([0-9-]+)\"")
  message(FATAL_ERROR "data/pellomar.metainfo.xml names no release")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "data/pellomar.metainfo.xml: the newest release is ${CMAKE_MATCH_1}, not ${PROJECT_VERSION}")
endif()
set(PELLOMAR_MANUAL_DATE "${CMAKE_MATCH_2}")

# pellomar_install_manual(<page>.<section>.in COMPONENT <component>): the page
# with the build's values filled in, compressed as Debian wants it. Its
# uncompressed form is listed in the global property PELLOMAR_MANUALS.
# NO_INSTALL: only made here, for the checks; the caller installs it.
function(pellomar_install_manual src)
  cmake_parse_arguments(M "NO_INSTALL" "COMPONENT" "" ${ARGN})
  get_filename_component(name "${src}" NAME_WLE)
  string(REGEX MATCH "[0-9]$" section "${name}")
  set(page ${CMAKE_CURRENT_BINARY_DIR}/${name})
  configure_file(${src} ${page} @ONLY)
  add_custom_command(OUTPUT ${page}.gz COMMAND gzip -9nkf ${page} DEPENDS ${page} VERBATIM)
  add_custom_target(manual_${name} ALL DEPENDS ${page}.gz)
  if(NOT M_NO_INSTALL)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${M_COMPONENT})
  endif()
  set_property(GLOBAL APPEND PROPERTY PELLOMAR_MANUALS ${page})
endfunction()

# pellomar_install_package_docs(<package> COMPONENT <component>): the copyright
# and change log every Debian package carries.
function(pellomar_install_package_docs package)
  cmake_parse_arguments(D "" "COMPONENT" "" ${ARGN})
  set(log ${CMAKE_BINARY_DIR}/package-docs/changelog)
  if(NOT TARGET package_changelog)
    configure_file(${CMAKE_SOURCE_DIR}/data/changelog ${log} COPYONLY)
    add_custom_command(OUTPUT ${log}.gz COMMAND gzip -9nkf ${log} DEPENDS ${log} VERBATIM)
    add_custom_target(package_changelog ALL DEPENDS ${log}.gz)
  endif()
  install(FILES ${CMAKE_SOURCE_DIR}/data/copyright ${log}.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${D_COMPONENT})
endfunction()
