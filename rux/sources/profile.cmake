# Device layer: named profile groups around passes (debug labels and a listener).
list(APPEND QORV_RUX_SOURCES src/RenderProfile.cpp src/vulkan/VulkanDebugLabels.cpp)
lantrix_add_test(rux_profile_gpu_test SOURCES src/RenderProfile_test.cpp LIBS qorv_rux)
if(LANTRIX_TESTS)
  set(rux_profile_validation_home "${CMAKE_BINARY_DIR}/testhome/rux_profile_gpu_validation")
  file(MAKE_DIRECTORY "${rux_profile_validation_home}")
  add_test(NAME rux_profile_gpu_validation COMMAND rux_profile_gpu_test WORKING_DIRECTORY "${LANTRIX_APP_DIR}")
  set_tests_properties(rux_profile_gpu_validation PROPERTIES
    ENVIRONMENT "VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation;VK_LAYER_ENABLES=VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT;HOME=${rux_profile_validation_home};XDG_DATA_HOME=${rux_profile_validation_home}/.local/share;LANTRIX_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    TIMEOUT 300)
endif()
