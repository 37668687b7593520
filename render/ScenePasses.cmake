# Fog, ambient occlusion, backdrops and shape overlays. Occlusion needs only the render
# core; fog, backdrops and shapes read the scene's lists and are compiled with the scene
# model (this file is included from scene/CMakeLists.txt).
target_sources(qorv_render PRIVATE ${CMAKE_CURRENT_LIST_DIR}/AmbientOcclusionRender.cpp)
target_sources(qorv_scene PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/FogRender.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BackdropRender.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ShapeRender.cpp)

# The passes on the device, each from prepared inputs (one process per test), and once
# more under the validation layer with synchronisation validation.
lantrix_add_test(render_passes_gpu_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/FogRender_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AmbientOcclusionRender_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BackdropRender_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShapeRender_test.cpp
  LIBS qorv_scene qorv_render qorv_app)
if(LANTRIX_TESTS)
  set(render_passes_validation_home "${CMAKE_BINARY_DIR}/testhome/render_passes_gpu_validation")
  file(MAKE_DIRECTORY "${render_passes_validation_home}")
  add_test(NAME render_passes_gpu_validation COMMAND render_passes_gpu_test WORKING_DIRECTORY "${LANTRIX_APP_DIR}")
  set_tests_properties(render_passes_gpu_validation PROPERTIES
    ENVIRONMENT "VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation;VK_LAYER_ENABLES=VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT;HOME=${render_passes_validation_home};XDG_DATA_HOME=${render_passes_validation_home}/.local/share;LANTRIX_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    TIMEOUT 300)
endif()
