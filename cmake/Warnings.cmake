# Every target of the project gets the same warning set through this one function,
# so that CI can turn warnings into errors without touching third-party flags.
function(linecipher_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wconversion -Wshadow)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # Clang's -Wconversion also warns of every signed-unsigned mix, GCC's does not in C++:
    # the same set with both compilers.
    target_compile_options(${target} PRIVATE -Wno-sign-conversion)
  endif()
  if(LINECIPHER_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
