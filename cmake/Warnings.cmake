# Warnings for every target of ours.
function(tessadex_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic
    -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
    -Woverloaded-virtual -Wnull-dereference -Wdouble-promotion
    -Wformat=2 -Wimplicit-fallthrough -Wmisleading-indentation
    -Wduplicated-cond -Wlogical-op -Wuseless-cast)
  if(TESSADEX_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
