# Outside libraries. scripts/deps.sh installs the Debian packages that provide them.
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(OpenSSL 3.0 REQUIRED COMPONENTS Crypto)
find_package(pugixml REQUIRED)

if(KEX_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(KEX_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

# kex_test(NAME SOURCES... LIBS ...): one gtest executable, each case a ctest test.
function(kex_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT KEX_BUILD_TESTS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} kex_testing GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()
