# Outside libraries. scripts/deps.sh installs the Debian packages that provide them.
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(OpenSSL 3.0 REQUIRED COMPONENTS Crypto)
find_package(pugixml REQUIRED)
find_package(ZLIB REQUIRED)
# OpenLDAP's client library, for directory accounts.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LDAP REQUIRED IMPORTED_TARGET ldap lber)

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
  # The account library's real dialogs never open in these tests, whatever
  # display the machine has; the dialog tests start their own.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120 ENVIRONMENT KEX_DIALOGS=off)
endfunction()

# The Qt windows. Tests of Qt code run on the offscreen platform, so they need
# no display.
option(KEX_BUILD_GUI "Build the Qt windows" ON)
if(KEX_BUILD_GUI)
  find_package(Qt6 REQUIRED COMPONENTS Widgets PrintSupport Test)
endif()

# kex_qt_target(TARGET): runs moc on TARGET's sources. Set per target, so the
# libraries without Qt never go through moc.
function(kex_qt_target target)
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
endfunction()

# kex_qt_test(NAME SOURCES... LIBS ...): like kex_test, for code that needs a
# QApplication. The main of common/qtui/testing makes one before running the
# cases; every case runs with QT_QPA_PLATFORM=offscreen.
function(kex_qt_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT KEX_BUILD_TESTS OR NOT KEX_BUILD_GUI)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  kex_qt_target(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} kex_qt_test_main kex_testing
                        Qt6::Test GTest::gmock GTest::gtest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 120 ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endfunction()
