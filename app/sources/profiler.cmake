# The profiler: nested CPU and GPU sections per frame, averaged, logged and exported.
list(APPEND QORV_APP_SOURCES Profiler.cpp ProfilerReport.cpp)
list(APPEND QORV_APP_LIBS qorv_rux)
lantrix_add_test(app_profiler_test
  SOURCES Profiler_test.cpp ProfilerReport_test.cpp ProfilerGpu_test.cpp
  LIBS qorv_app qorv_rux)

# The device halves of the frame timer and profiler tests once more under the validation
# layer with synchronisation validation: the fixture fails a test the layer complains about,
# and a message anywhere in the output (the device's release at the end too) fails the run.
if(LANTRIX_TESTS)
  set(app_timing_validation_home "${CMAKE_BINARY_DIR}/testhome/app_timing_gpu_validation")
  file(MAKE_DIRECTORY "${app_timing_validation_home}")
  foreach(binary app_profiler_test app_frametimer_test)
    add_test(NAME ${binary}_gpu_validation COMMAND ${binary} --gtest_filter=*Gpu*
      WORKING_DIRECTORY "${LANTRIX_APP_DIR}")
    set_tests_properties(${binary}_gpu_validation PROPERTIES
      ENVIRONMENT "VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation;VK_LAYER_ENABLES=VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT;HOME=${app_timing_validation_home};XDG_DATA_HOME=${app_timing_validation_home}/.local/share;LANTRIX_TEST_HOME_BASE=${app_timing_validation_home};LANTRIX_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
      TIMEOUT 600
      FAIL_REGULAR_EXPRESSION "vulkan validation")
  endforeach()
endif()
