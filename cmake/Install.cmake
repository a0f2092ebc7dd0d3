# Installed layout: the executable and its assets in one folder of their own, where the asset lookup
# finds them beside the resolved executable; a relative symlink in bin; desktop integration under
# share. The QML module and the icon fonts are resources inside the executable.
include(GNUInstallDirs)

set(ORVALE_INSTALL_APPDIR "lib/orvale-launcher" CACHE STRING
    "Folder, relative to the install prefix, that holds the executable and its assets")
set(ORVALE_APP_ID org.orvale.launcher)
# Release date of the project() version, for the AppStream release entry: change both together.
set(ORVALE_RELEASE_DATE 2026-12-15)

find_program(HELP2MAN help2man)
find_program(RSVG_CONVERT rsvg-convert)
find_program(GZIP gzip)
if(NOT HELP2MAN OR NOT RSVG_CONVERT OR NOT GZIP)
  message(FATAL_ERROR "help2man, rsvg-convert and gzip are needed for the man page and the icon (run scripts/setup.sh)")
endif()

set(_pkg_src ${CMAKE_SOURCE_DIR}/packaging)
set(_pkg_out ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${_pkg_out}/bin)

set(ORVALE_INSTALL_FULL_APPDIR ${CMAKE_INSTALL_PREFIX}/${ORVALE_INSTALL_APPDIR})
configure_file(${_pkg_src}/${ORVALE_APP_ID}.metainfo.xml.in ${_pkg_out}/${ORVALE_APP_ID}.metainfo.xml @ONLY)
configure_file(${_pkg_src}/orvale-launcher.h2m.in ${_pkg_out}/orvale-launcher.h2m @ONLY)

# The man page comes from the launcher's own --help, so it cannot drift from the options. The
# offscreen platform keeps it working on a headless builder even if the toolkit starts first.
add_custom_command(
    OUTPUT ${_pkg_out}/orvale-launcher.1.gz
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
            ${HELP2MAN} --no-info --section=1 --version-string=${PROJECT_VERSION}
            "--name=install and manage software containers on an Orvale device"
            --include=${_pkg_out}/orvale-launcher.h2m --output=${_pkg_out}/orvale-launcher.1
            $<TARGET_FILE:orvale-launcher>
    COMMAND ${GZIP} -9nf ${_pkg_out}/orvale-launcher.1
    DEPENDS orvale-launcher ${_pkg_out}/orvale-launcher.h2m
    COMMENT "Generating the man page from --help"
    VERBATIM)
add_custom_command(
    OUTPUT ${_pkg_out}/${ORVALE_APP_ID}.png
    COMMAND ${RSVG_CONVERT} --width=256 --height=256 --output=${_pkg_out}/${ORVALE_APP_ID}.png
            ${_pkg_src}/${ORVALE_APP_ID}.svg
    DEPENDS ${_pkg_src}/${ORVALE_APP_ID}.svg
    COMMENT "Rendering the 256x256 icon"
    VERBATIM)
add_custom_target(orvale_desktop_files ALL
    DEPENDS ${_pkg_out}/orvale-launcher.1.gz ${_pkg_out}/${ORVALE_APP_ID}.png)


# Relative, so it stays valid under DESTDIR, the package staging folder and any prefix.
file(RELATIVE_PATH _link_target ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${ORVALE_INSTALL_APPDIR}/orvale-launcher)
file(CREATE_LINK ${_link_target} ${_pkg_out}/bin/orvale-launcher SYMBOLIC)

install(TARGETS orvale-launcher RUNTIME DESTINATION ${ORVALE_INSTALL_APPDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/ DESTINATION ${ORVALE_INSTALL_APPDIR}/assets)
install(FILES ${_pkg_out}/bin/orvale-launcher DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${_pkg_src}/${ORVALE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_pkg_out}/${ORVALE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${_pkg_src}/${ORVALE_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${_pkg_out}/${ORVALE_APP_ID}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
install(FILES ${_pkg_out}/orvale-launcher.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

include(${CMAKE_CURRENT_LIST_DIR}/Package.cmake)
