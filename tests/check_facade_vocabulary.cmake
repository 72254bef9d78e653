# Fails when the desktop facade or a backend speaks another desktop's vocabulary:
# accessibility attribute strings, Carbon key codes or NSEvent masks. The facade is
# in Linux terms; a backend translates from its desktop, never from that one.

set(offenders "")
file(GLOB_RECURSE files ${ROOT}/platform/*.h ${ROOT}/platform/*.cpp)
foreach(file IN LISTS files)
  file(STRINGS ${file} lines REGEX "\"AX[A-Z][A-Za-z]*\"|kVK_|[Cc]arbon|NSEvent|NS[A-Za-z]*Mask")
  foreach(line IN LISTS lines)
    file(RELATIVE_PATH relative ${ROOT} ${file})
    string(APPEND offenders "\n  ${relative}: ${line}")
  endforeach()
endforeach()

if(offenders)
  message(FATAL_ERROR "the facade speaks another desktop's vocabulary:${offenders}")
endif()
