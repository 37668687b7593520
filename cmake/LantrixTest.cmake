# lantrix_add_test(<name> SOURCES <files...> [LIBS <libs...>])
# Builds one GoogleTest executable and registers its tests with CTest.
# Every test runs with HOME and XDG_DATA_HOME pointed at a private temporary
# folder, so no test touches the real per-user files.
function(lantrix_add_test name)
  if(NOT LANTRIX_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  # Tests run in the program's own folder, where "data/..." resolves as it does for lantrix.
  add_dependencies(${name} lantrix_data)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  set(home "${CMAKE_BINARY_DIR}/testhome/${name}")
  file(MAKE_DIRECTORY "${home}")
  gtest_discover_tests(${name}
    WORKING_DIRECTORY "${LANTRIX_APP_DIR}"
    PROPERTIES ENVIRONMENT "HOME=${home};XDG_DATA_HOME=${home}/.local/share;LANTRIX_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    DISCOVERY_TIMEOUT 60)
endfunction()
