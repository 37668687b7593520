# lantrix_add_test(<name> SOURCES <files...> [LIBS <libs...>])
# Builds one GoogleTest executable and registers its tests with CTest.
# Every test runs with HOME and XDG_DATA_HOME pointed at a private temporary
# folder, so no test touches the real per-user files: CTest gives the target's
# folder, and the test main (core/TestMain.cpp) makes a folder of its own below it
# for each process, so test cases run at once never share one.
function(lantrix_add_test name)
  if(NOT LANTRIX_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  # Tests run in the program's own folder, where "data/..." resolves as it does for lantrix.
  add_dependencies(${name} lantrix_data)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest lantrix_test_main GTest::gmock)
  if(LANTRIX_PCH)
    target_precompile_headers(${name} REUSE_FROM lantrix_test_pch)
    foreach(source ${ARG_SOURCES})
      get_filename_component(path "${source}" ABSOLUTE)
      file(RELATIVE_PATH path "${PROJECT_SOURCE_DIR}" "${path}")
      if(path IN_LIST LANTRIX_PCH_SKIP)
        set_source_files_properties(${source} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endforeach()
  endif()
  set(home "${CMAKE_BINARY_DIR}/testhome/${name}")
  file(MAKE_DIRECTORY "${home}")
  gtest_discover_tests(${name}
    WORKING_DIRECTORY "${LANTRIX_APP_DIR}"
    # One entry only: discovered tests drop every ENVIRONMENT entry after the first.
    # The test main sets XDG_DATA_HOME, LANTRIX_TEST_HOME_BASE and LANTRIX_SOURCE_DIR.
    PROPERTIES ENVIRONMENT "HOME=${home}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# Every test program's main (lantrix_test_main) is the core's: core/CMakeLists.txt.
if(LANTRIX_TESTS)
  find_package(GTest REQUIRED)
  # The GoogleTest headers, compiled once and reused by every test program
  # (LANTRIX_PCH, cmake/LantrixBuildLevers.cmake). The flags of a program that
  # reuses it must match this target's; -Winvalid-pch with -Werror tells when not.
  if(LANTRIX_PCH)
    # With the GoogleTest header first, g++ 12 inlines std::string copies in these
    # files differently and warns falsely (-Warray-bounds on the short-string
    # buffer): they compile without the precompiled header.
    set(LANTRIX_PCH_SKIP
      app/ProfilerReport_test.cpp
      app/WindowSystem_test.cpp
      core/SerializerWrite_test.cpp
      image/ui/TextureBoxDisplay_test.cpp
      io/fbx/FBXAnimationImport_test.cpp
      io/fbx/FBXDocument_test.cpp
      material/Binder_test.cpp
      material/subroutines/Texture_gpu_test.cpp
      material/subroutines/Transmission_test.cpp
      scene/camera/CameraPostFile_test.cpp
      scene/EditorClipboardDisplay_test.cpp
      scene/SceneOutline_test.cpp)
    file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/lantrix_test_pch.cpp"
      CONTENT "// The precompiled GoogleTest headers' own target.\n")
    add_library(lantrix_test_pch STATIC "${CMAKE_BINARY_DIR}/lantrix_test_pch.cpp")
    target_link_libraries(lantrix_test_pch PRIVATE GTest::gtest GTest::gmock)
    target_precompile_headers(lantrix_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  endif()
endif()

# lantrix_add_validation_run(<test name> <test target> [FAIL_ON_MESSAGES] [TIMEOUT <s>]
#                            [WORKING_DIRECTORY <dir>] [ARGS <arguments>...])
# Runs a device test program once more (whole, unless ARGS narrows it) under the Vulkan validation layer with
# synchronisation validation, in a per-user folder of its own. The run fails when the
# layer's messages reach the output, also those given while the device is released at
# the program's end (FAIL_ON_MESSAGES, which asked for this, is still accepted).
function(lantrix_add_validation_run name target)
  if(NOT LANTRIX_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "FAIL_ON_MESSAGES" "TIMEOUT;WORKING_DIRECTORY" "ARGS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if(NOT ARG_WORKING_DIRECTORY)
    set(ARG_WORKING_DIRECTORY "${LANTRIX_APP_DIR}")
  endif()
  set(home "${CMAKE_BINARY_DIR}/testhome/${name}")
  file(MAKE_DIRECTORY "${home}")
  add_test(NAME ${name} COMMAND ${target} ${ARG_ARGS} WORKING_DIRECTORY "${ARG_WORKING_DIRECTORY}")
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation;VK_LAYER_ENABLES=VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT;HOME=${home};XDG_DATA_HOME=${home}/.local/share;LANTRIX_TEST_HOME_BASE=${home};LANTRIX_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    TIMEOUT ${ARG_TIMEOUT}
    FAIL_REGULAR_EXPRESSION "vulkan validation")
endfunction()
