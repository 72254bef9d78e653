# Installs the build into an empty folder as into / (prefix /usr), as a package
# would: cmake -DBUILD=<build folder> -DROOT=<folder> -P install_root.cmake
file(REMOVE_RECURSE ${ROOT})
set(ENV{DESTDIR} ${ROOT})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix /usr COMMAND_ERROR_IS_FATAL ANY)
