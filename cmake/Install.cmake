# Installation (cmake --install) and the Debian package (cpack -G DEB): the program,
# its desktop entry, icons, manual page and documents in the places the freedesktop.org
# desktops and Debian look for them.

include(GNUInstallDirs)

set(TESSADEX_PACKAGE_MAINTAINER "Tessadex developers <developers@tessadex.invalid>"
    CACHE STRING "The Debian package's maintainer: name <address>")

set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(generated ${PROJECT_BINARY_DIR}/packaging)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The changelog is kept by hand: a release names its version there and in project().
file(STRINGS ${packaging}/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^tessadex \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog does not start with version ${PROJECT_VERSION}: ${changelog_head}")
endif()

# The bitmap icons are drawn from the scalable one; the manual page and the
# changelog are compressed without time stamps, so a build is repeatable.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(GZIP gzip REQUIRED)
set(icon_sizes 16 22 24 32 48 64 128 256)
set(packaging_files)
foreach(size IN LISTS icon_sizes)
  set(png ${generated}/icons/${size}/tessadex.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}/icons/${size}
    COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${packaging}/tessadex.svg
    DEPENDS ${packaging}/tessadex.svg VERBATIM)
  list(APPEND packaging_files ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

set(TESSADEX_VERSION ${PROJECT_VERSION})
configure_file(${packaging}/tessadex.1 ${generated}/tessadex.1 @ONLY)
foreach(source ${generated}/tessadex.1 ${packaging}/changelog)
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${generated}/${name}.gz
    COMMAND ${GZIP} -9 --no-name --stdout ${source} > ${generated}/${name}.gz
    DEPENDS ${source})
  list(APPEND packaging_files ${generated}/${name}.gz)
endforeach()
add_custom_target(tessadex_packaging ALL DEPENDS ${packaging_files})

install(TARGETS tessadex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS tessadex_program RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/tessadex)
install(FILES ${PROJECT_SOURCE_DIR}/platform/wayland/kwin/agent.js DESTINATION ${CMAKE_INSTALL_DATADIR}/tessadex/kwin)
install(FILES ${packaging}/tessadex.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# KDE Plasma lets a program record the screen when a desktop entry names its path
# with the protocol: this hidden one names the installed program, whose path is
# known only once the install's prefix is.
install(CODE "
  set(program \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}/tessadex/tessadex-app\")
  configure_file(${packaging}/tessadex-app.desktop.in
                 \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/tessadex-app.desktop\" @ONLY)
  message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/tessadex-app.desktop\")")
install(FILES ${packaging}/tessadex.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${generated}/tessadex.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${packaging}/copyright ${generated}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tessadex)

# The Debian package: tessadex_<version>_amd64.deb, its library dependencies found
# by dpkg-shlibdeps; Qt's X11 platform plugin is loaded, not linked, so it is named.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessadex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "zone window manager for X11 desktops and KDE Plasma")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tessadex divides each display into zones and moves other applications' windows
into them: by keyboard shortcut, by dragging a window with a modifier key held
while an overlay shows the target zone, and by per-application rules that place
each new window once. It can share one zone in a video call through a mirror
window. A tray menu and a settings window drive it. It works in an X11 session
with an EWMH window manager and in KDE Plasma's Wayland session.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TESSADEX_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# Qt's Wayland platform plugin, for KDE Plasma's Wayland session.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
