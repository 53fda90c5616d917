# Installing like a desktop program (`make install PREFIX=... DESTDIR=...`) and the Debian
# package (`make package`). Only the full build with the window installs; the sanitizer and fuzz
# trees are for tests alone.
if(NOT ZELK_WITH_SHELL OR ZELK_FUZZ OR ZELK_TSAN OR ZELK_ASAN)
  return()
endif()

include(GNUInstallDirs)
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(GZIP gzip REQUIRED)

set(ZELK_DATA_OUT ${CMAKE_BINARY_DIR}/data)
set(ZELK_ICON_SVG ${CMAKE_SOURCE_DIR}/ui/assets/zelk-obd-icon.svg)
# The hicolor sizes menus, docks and software centres ask for.
set(ZELK_ICON_SIZES 16 22 24 32 48 64 128 256 512)

set(ZELK_GENERATED_DATA)
foreach(size ${ZELK_ICON_SIZES})
  set(png ${ZELK_DATA_OUT}/icons/${size}x${size}/zelkobd.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ZELK_DATA_OUT}/icons/${size}x${size}
    COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${ZELK_ICON_SVG}
    DEPENDS ${ZELK_ICON_SVG}
    COMMENT "Rendering the ${size}x${size} icon")
  list(APPEND ZELK_GENERATED_DATA ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# Manual pages and the changelog go compressed, without name or time stamp, as Debian wants them.
function(zelk_gzipped out source)
  add_custom_command(
    OUTPUT ${out}.gz
    COMMAND ${GZIP} -9 -n -k -f ${out}
    DEPENDS ${out} ${source})
  set(ZELK_GENERATED_DATA ${ZELK_GENERATED_DATA} ${out}.gz PARENT_SCOPE)
endfunction()

foreach(page zelkobd zelkobd-sim)
  configure_file(data/man/${page}.1.in ${ZELK_DATA_OUT}/man/${page}.1 @ONLY)
  zelk_gzipped(${ZELK_DATA_OUT}/man/${page}.1 ${CMAKE_SOURCE_DIR}/data/man/${page}.1.in)
  install(FILES ${ZELK_DATA_OUT}/man/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

configure_file(data/debian/changelog ${ZELK_DATA_OUT}/changelog COPYONLY)
zelk_gzipped(${ZELK_DATA_OUT}/changelog ${CMAKE_SOURCE_DIR}/data/debian/changelog)

add_custom_target(zelk_install_data ALL DEPENDS ${ZELK_GENERATED_DATA})

install(TARGETS zelkobd zelkobd-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES data/zelkobd.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/com.zelk.obd.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${ZELK_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  RENAME zelkobd.svg)
install(FILES data/debian/copyright ${ZELK_DATA_OUT}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package. Its run-time dependencies come from dpkg-shlibdeps, never from this list.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelkobd)
set(CPACK_PACKAGE_VENDOR "ZelkOBD developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "live diagnostic dashboard for a USB OBD-II interface")
# Debian wants the long description wrapped below 80 columns.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "ZelkOBD shows the live engine data streamed by a Lomex USB OBD-II interface\n"
  "in one window: gauges, every responding ECU and PID with its raw bytes, the\n"
  "interface's health and a serial console. It discovers a vehicle's signals in\n"
  "a 60-second scan, saves them as a profile, records telemetry and keeps a raw\n"
  "serial line log.\n"
  "\n"
  "zelkobd-sim serves a simulated interface on a pseudo-terminal.")
set(ZELK_PACKAGE_MAINTAINER "ZelkOBD developers <zelkobd@zelk.com>"
  CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${ZELK_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://zelk.com/obd/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
