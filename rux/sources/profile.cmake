# Device layer: named profile groups around passes (debug labels and a listener).
list(APPEND QORV_RUX_SOURCES src/RenderProfile.cpp src/vulkan/VulkanDebugLabels.cpp)
lantrix_add_test(rux_profile_gpu_test SOURCES src/RenderProfile_test.cpp LIBS qorv_rux)
lantrix_add_validation_run(rux_profile_gpu_validation rux_profile_gpu_test)
