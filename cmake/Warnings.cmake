# Every target of the project gets the same warning set through this one function,
# so that CI can turn warnings into errors without touching third-party flags.
function(linecipher_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wconversion -Wshadow)
  if(LINECIPHER_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
