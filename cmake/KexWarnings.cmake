# Compiler warnings and sanitizers, applied to every target of the project.
add_compile_options(-Wall -Wextra -Wpedantic)
# GCC 12 at -O3 reports false -Wrestrict overlaps inside std::string's
# operator+ (GCC bug 105651); the warning says nothing about our code there.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()
if(KEX_WERROR)
  add_compile_options(-Werror)
endif()

if(KEX_SANITIZE)
  string(REPLACE "," ";" _kex_sanitizers "${KEX_SANITIZE}")
  foreach(_s IN LISTS _kex_sanitizers)
    add_compile_options(-fsanitize=${_s})
    add_link_options(-fsanitize=${_s})
  endforeach()
  add_compile_options(-fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fno-sanitize-recover=all)
endif()
