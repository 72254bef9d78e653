# Fails when a file includes across the layers the wrong way. From the bottom up:
#   diagnostics/                 includes nothing of the program
#   platform/*.h, platform/*.cpp the facade: what the system asks of the desktop
#   the system (DIRS)            platform-neutral: no X11, xcb or Qt, no backend
#   platform/posix, platform/sim the backends without a desktop
#   platform/x11                 xcb, never Qt
#   platform/qt                  Qt, may use platform/x11
#   views/                       Qt widgets over the system's view models
#   desktop/                     the real desktop assembled from the backends
# Backends implement the facade and never reach into the system; nothing below
# views/ includes it, nothing but the entry point includes desktop/. The entry point
# in app/main/ builds everything and may include anything, so it is not checked.

set(offenders "")

string(REPLACE ";" "|" system_dirs "${DIRS}")
set(desktop_headers "X11/|xcb/|Q[A-Za-z]|qt|Qt")
set(system "(${system_dirs})/")
set(backends "platform/(x11|qt|sim|posix)/")
set(views "views/")
set(desktop "desktop/")

# Every file directly in the folders given (not their subfolders).
function(files_of out)
  set(found "")
  foreach(dir IN LISTS ARGN)
    file(GLOB in_dir ${ROOT}/${dir}/*.h ${ROOT}/${dir}/*.cpp)
    list(APPEND found ${in_dir})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Records every include in the files that matches the pattern, under the rule's name.
function(forbid rule pattern)
  files_of(files ${ARGN})
  if(NOT files)
    message(FATAL_ERROR "${rule}: no files found under ${ROOT} in ${ARGN}")
  endif()
  foreach(f IN LISTS files)
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](${pattern})")
    if(lines)
      list(APPEND offenders "${rule}: ${f}: ${lines}")
    endif()
  endforeach()
  set(offenders ${offenders} PARENT_SCOPE)
endfunction()

forbid("diagnostics includes the program" "platform/|${system}|${views}" diagnostics)
forbid("diagnostics includes desktop headers" "${desktop_headers}" diagnostics)
forbid("facade includes desktop headers" "${desktop_headers}" platform)
forbid("facade includes the system" "${system}" platform)
forbid("facade includes a backend" "${backends}" platform)
forbid("system includes desktop headers" "${desktop_headers}" ${DIRS})
forbid("system includes a backend" "${backends}" ${DIRS})
forbid("backend without a desktop includes desktop headers" "${desktop_headers}" platform/posix platform/sim)
forbid("backend includes the system" "${system}" platform/x11 platform/qt platform/sim platform/posix)
forbid("x11 includes Qt" "platform/qt/|Q[A-Za-z]|qt|Qt" platform/x11)
forbid("a layer below views includes views" "${views}" diagnostics platform platform/x11 platform/qt
       platform/sim platform/posix ${DIRS})

forbid("a layer below the entry point includes the desktop" "${desktop}" diagnostics platform platform/x11
       platform/qt platform/sim platform/posix views/settings ${DIRS})

if(offenders)
  string(REPLACE ";" "\n" text "${offenders}")
  message(FATAL_ERROR "includes against the layers:\n${text}")
endif()
message(STATUS "every include goes down the layers")
