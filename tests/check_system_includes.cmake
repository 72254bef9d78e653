# Fails when a file of the system (or the facade's own headers) includes an X11, xcb
# or Qt header: the system must build and be tested without a desktop.
set(offenders "")
set(files "")
foreach(dir IN LISTS DIRS)
  # The same files the system library is built from: the entry point in app/main/
  # belongs to the program, which may use the desktop backend.
  file(GLOB found ${ROOT}/${dir}/*.h ${ROOT}/${dir}/*.cpp)
  list(APPEND files ${found})
endforeach()
file(GLOB facade ${ROOT}/platform/*.h ${ROOT}/platform/*.cpp ${ROOT}/platform/posix/*.h ${ROOT}/platform/posix/*.cpp
                 ${ROOT}/platform/sim/*.h ${ROOT}/platform/sim/*.cpp)
list(APPEND files ${facade})
list(LENGTH files count)
if(count EQUAL 0)
  message(FATAL_ERROR "no system sources found under ${ROOT}")
endif()
foreach(f IN LISTS files)
  file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](X11/|xcb/|Q[A-Za-z]|qt|Qt)")
  if(lines)
    list(APPEND offenders "${f}: ${lines}")
  endif()
endforeach()
if(offenders)
  string(REPLACE ";" "\n" text "${offenders}")
  message(FATAL_ERROR "system files include desktop headers:\n${text}")
endif()
message(STATUS "checked ${count} system files: no X11, xcb or Qt includes")
