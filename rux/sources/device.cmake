# Device layer: errors, start-up, front end, states, resources and the Vulkan backend.
list(APPEND QORV_RUX_SOURCES
  src/Callback.cpp src/BitmapAllocator.cpp src/Render.cpp src/RenderShader.cpp
  src/States.cpp src/Sampler.cpp src/TextureDesc.cpp src/Texture.cpp src/Buffer.cpp src/Output.cpp
  src/VertexLayout.cpp src/Query.cpp src/Mat.cpp src/AccelerationStructure.cpp src/RUXCallbacks.cpp src/RenderDevice.cpp
  src/vulkan/VulkanDevice.cpp src/vulkan/VulkanMemory.cpp src/vulkan/VulkanBarriers.cpp
  src/vulkan/VulkanCommands.cpp src/vulkan/VulkanBinding.cpp src/vulkan/VulkanFormats.cpp
  src/vulkan/VulkanContext.cpp src/vulkan/VulkanPipelineCache.cpp src/vulkan/VulkanStates.cpp
  src/vulkan/VulkanSampler.cpp src/vulkan/VulkanBuffer.cpp src/vulkan/VulkanTexture.cpp
  src/vulkan/VulkanOutput.cpp src/vulkan/VulkanDraw.cpp src/vulkan/VulkanQuery.cpp
  src/vulkan/VulkanVertexLayout.cpp src/vulkan/VulkanShader.cpp)

lantrix_add_test(rux_cpu_test
  SOURCES src/Callback_test.cpp src/BitmapAllocator_test.cpp src/TextureDesc_test.cpp src/States_test.cpp
          src/VertexLayout_test.cpp src/Mat_test.cpp src/AccelerationStructure_test.cpp src/BackendPrivate_test.cpp
  LIBS qorv_rux)
lantrix_add_test(rux_gpu_test
  SOURCES src/Device_test.cpp src/Buffer_test.cpp src/Output_test.cpp src/Draw_test.cpp src/Texture_test.cpp
          src/Render_test.cpp src/DrawStates_test.cpp src/DeviceResident_test.cpp
          src/vulkan/VulkanCommands_test.cpp
  LIBS qorv_rux)

# The GPU tests once more under the validation layer with synchronisation validation:
# the fixture fails a test when the layer reports an error or a hazard.
lantrix_add_validation_run(rux_gpu_validation rux_gpu_test TIMEOUT 600)
