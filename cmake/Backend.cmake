# The real desktop: the X11 services (xcb), the Qt layer (event loop, tray, dialogs,
# windows, the local socket that keeps one program per display),
# the program's version, and the end-to-end tests that run the program against a
# private X server. The system library links none of this.

set(TESSADEX_VERSION 0.1.0)

find_package(PkgConfig REQUIRED)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb xcb-randr xcb-res xcb-keysyms xcb-xinput xcb-shm xcb-composite xcb-damage xcb-render xcb-xfixes)
find_package(Qt6 REQUIRED COMPONENTS Widgets Network DBus)

file(GLOB TESSADEX_X11_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/x11/*.cpp)
add_library(tessadex_x11 STATIC ${TESSADEX_X11_SOURCES})
target_link_libraries(tessadex_x11 PUBLIC tessadex_system PkgConfig::XCB)
tessadex_warnings(tessadex_x11)

file(GLOB TESSADEX_QT_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/qt/*.cpp)
add_library(tessadex_qt STATIC ${TESSADEX_QT_SOURCES})
target_link_libraries(tessadex_qt PUBLIC tessadex_x11 Qt6::Widgets Qt6::Network Qt6::DBus)
tessadex_warnings(tessadex_qt)

# The settings window's pages: Qt widgets over the tabs' logic in settings/.
file(GLOB TESSADEX_VIEWS_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/views/settings/*.cpp)
add_library(tessadex_views STATIC ${TESSADEX_VIEWS_SOURCES})
target_link_libraries(tessadex_views PUBLIC tessadex_qt)
tessadex_warnings(tessadex_views)
target_link_libraries(tessadex PRIVATE tessadex_views)

target_compile_definitions(tessadex PRIVATE TESSADEX_VERSION="${TESSADEX_VERSION}")

if(BUILD_TESTING)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/integration ${PROJECT_BINARY_DIR}/tests/integration)
endif()
