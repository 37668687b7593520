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
lantrix_add_validation_run(render_passes_gpu_validation render_passes_gpu_test FAIL_ON_MESSAGES)
