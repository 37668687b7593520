# Presentation to windows: the swapchain on a surface the window system makes.
list(APPEND QORV_RUX_SOURCES src/vulkan/VulkanSwapchain.cpp)
lantrix_add_test(rux_swapchain_test SOURCES src/SwapChain_test.cpp LIBS qorv_rux)
