# A Wayland protocol's client glue, made from its XML by wayland-scanner: an object
# library `target` that holds the C code, and its header <name>-client-protocol.h in
# the build folder it adds to the includes of whoever links it. The glue is C, built
# apart, so only our own code gets our warnings.
find_package(PkgConfig REQUIRED)
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
pkg_check_modules(WAYLAND_SCANNER REQUIRED wayland-scanner)
pkg_get_variable(wayland_scanner wayland-scanner wayland_scanner)
find_package(PlasmaWaylandProtocols REQUIRED)
enable_language(C)

function(wayland_protocol target xml)
  get_filename_component(name ${xml} NAME_WE)
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/${target})
  set(glue ${folder}/${name}-protocol.c)
  set(header ${folder}/${name}-client-protocol.h)
  add_custom_command(OUTPUT ${glue} ${header}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
                     COMMAND ${wayland_scanner} private-code ${xml} ${glue}
                     COMMAND ${wayland_scanner} client-header ${xml} ${header}
                     DEPENDS ${xml})
  add_library(${target} OBJECT ${glue} ${header})
  target_include_directories(${target} INTERFACE ${folder})
  target_link_libraries(${target} PUBLIC PkgConfig::WAYLAND_CLIENT)
endfunction()
