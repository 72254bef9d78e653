# The real desktop: the X11 services (xcb) and the Qt layer (event loop, tray,
# dialogs, windows, the local socket that keeps one program per display, HTTPS for
# updates). The system library links none of this.

find_package(PkgConfig REQUIRED)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb xcb-randr xcb-res xcb-keysyms xcb-xinput xcb-shm xcb-composite xcb-damage xcb-render xcb-xfixes)
find_package(Qt6 REQUIRED COMPONENTS Widgets Network DBus)
# GLib's key-file parser reads the desktop entries of installed applications.
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0)

file(GLOB TESSADEX_X11_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/x11/*.cpp)
add_library(tessadex_x11 STATIC ${TESSADEX_X11_SOURCES})
target_link_libraries(tessadex_x11 PUBLIC tessadex_posix tessadex_diagnostics PkgConfig::XCB)
tessadex_warnings(tessadex_x11)

file(GLOB TESSADEX_QT_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/qt/*.cpp)
add_library(tessadex_qt STATIC ${TESSADEX_QT_SOURCES})
target_link_libraries(tessadex_qt PUBLIC tessadex_x11 tessadex_diagnostics Qt6::Widgets Qt6::Network Qt6::DBus
                      PRIVATE PkgConfig::GLIB)
tessadex_warnings(tessadex_qt)

# The pictures of the Wayland desktops' screen recordings: the compositor hands out
# a PipeWire video node, which this library receives.
pkg_check_modules(PIPEWIRE REQUIRED IMPORTED_TARGET libpipewire-0.3)
file(GLOB TESSADEX_PIPEWIRE_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/pipewire/*.cpp)
add_library(tessadex_pipewire STATIC ${TESSADEX_PIPEWIRE_SOURCES})
target_link_libraries(tessadex_pipewire PUBLIC tessadex_platform PRIVATE PkgConfig::PIPEWIRE)
tessadex_warnings(tessadex_pipewire)

# The Wayland desktops: the agent inside the compositor and the services kept from
# what it reports (KDE Plasma's KWin today).
file(GLOB TESSADEX_WAYLAND_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/wayland/*.cpp)
add_library(tessadex_wayland STATIC ${TESSADEX_WAYLAND_SOURCES})
# xkbcommon works out the key symbols KWin matches shortcuts by, for the active layout.
pkg_check_modules(XKBCOMMON REQUIRED IMPORTED_TARGET xkbcommon)
# KWin records a zone of the screen for sharing through its screencast protocol.
include(WaylandProtocol)
wayland_protocol(kwin_screencast_protocol ${PLASMA_WAYLAND_PROTOCOLS_DIR}/zkde-screencast-unstable-v1.xml)
target_link_libraries(tessadex_wayland PUBLIC tessadex_posix tessadex_qt tessadex_pipewire PkgConfig::XKBCOMMON
                      PRIVATE nlohmann_json::nlohmann_json kwin_screencast_protocol)
tessadex_warnings(tessadex_wayland)
# KWin's agent script: in the build tree where the program run from it finds it, as
# installed (share/tessadex/kwin beside libexec/tessadex).
set(TESSADEX_KWIN_AGENT ${CMAKE_INSTALL_DATADIR}/tessadex/kwin/agent.js)
configure_file(${PROJECT_SOURCE_DIR}/platform/wayland/kwin/agent.js ${PROJECT_BINARY_DIR}/${TESSADEX_KWIN_AGENT} COPYONLY)
file(RELATIVE_PATH kwin_agent_from_program /${CMAKE_INSTALL_LIBEXECDIR}/tessadex /${TESSADEX_KWIN_AGENT})
target_compile_definitions(tessadex_program PRIVATE TESSADEX_KWIN_AGENT_FROM_PROGRAM="${kwin_agent_from_program}")

# The real desktop assembled: the X11 and Qt services behind the facade, with the
# update component made of the updater and the desktop's network, package tool and
# window. The program's entry point chooses it.
file(GLOB TESSADEX_DESKTOP_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/desktop/*.cpp)
add_library(tessadex_desktop STATIC ${TESSADEX_DESKTOP_SOURCES})
target_link_libraries(tessadex_desktop PUBLIC tessadex_qt tessadex_wayland tessadex_system)
tessadex_warnings(tessadex_desktop)
# Where updates come from, set by whoever publishes releases; empty: nothing is checked.
set(TESSADEX_UPDATE_FEED_URL "" CACHE STRING "HTTPS address of the signed update feed")
set(TESSADEX_UPDATE_PUBLIC_KEY "" CACHE STRING "Public key that signs releases: 64 hex digits")
set_source_files_properties(${PROJECT_SOURCE_DIR}/desktop/update_service.cpp PROPERTIES COMPILE_DEFINITIONS
  "TESSADEX_UPDATE_FEED_URL=\"${TESSADEX_UPDATE_FEED_URL}\";TESSADEX_UPDATE_PUBLIC_KEY=\"${TESSADEX_UPDATE_PUBLIC_KEY}\"")

# The settings window's pages: Qt widgets over the tabs' logic in settings/. The
# program hands them to the window through its page factory; platform/qt knows
# nothing of them.
file(GLOB TESSADEX_VIEWS_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/views/settings/*.cpp)
add_library(tessadex_views STATIC ${TESSADEX_VIEWS_SOURCES})
target_link_libraries(tessadex_views PUBLIC tessadex_qt tessadex_settings)
tessadex_warnings(tessadex_views)
target_link_libraries(tessadex_program PRIVATE tessadex_desktop tessadex_views)

target_compile_definitions(tessadex_program PRIVATE TESSADEX_VERSION="${PROJECT_VERSION}")

