# Fails when the desktop facade, a backend or the system speaks another desktop's
# vocabulary: accessibility attribute strings, Carbon key codes, NSEvent masks, or a
# second coordinate space with its origin at the bottom left and the flips into it.
# Everything is in Linux terms, in one space (top left, y down); a backend translates
# from its desktop, never from that one.

set(offenders "")
set(folders platform geometry windows drag rules share app control config settings views desktop)
set(files "")
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE found ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
  list(APPEND files ${found})
endforeach()
set(vocabulary "\"AX[A-Z][A-Za-z]*\"|kVK_|[Cc]arbon|NSEvent|NS[A-Za-z]*Mask")
set(bottomLeft "[Ss]creen space|[Aa]ccessibility space|[Bb]ottom[- ]left|[^a-z]y up|[Ff]lip|primaryHeight")
foreach(file IN LISTS files)
  file(STRINGS ${file} lines REGEX "${vocabulary}|${bottomLeft}")
  foreach(line IN LISTS lines)
    file(RELATIVE_PATH relative ${ROOT} ${file})
    string(APPEND offenders "\n  ${relative}: ${line}")
  endforeach()
endforeach()

if(offenders)
  message(FATAL_ERROR "the sources speak another desktop's vocabulary or coordinate space:${offenders}")
endif()
