# Fog, ambient occlusion, backdrops and shape overlays. Occlusion and shapes need only
# the render core; fog and backdrops read the scene's lists and are the scene model's.
target_sources(qorv_render PRIVATE AmbientOcclusionRender.cpp)

# The passes on the device, each from prepared inputs (one process per test), and once
# more under the validation layer with synchronisation validation.
lantrix_add_test(render_passes_gpu_test
  SOURCES
    ${PROJECT_SOURCE_DIR}/scene/FogRender_test.cpp
    AmbientOcclusionRender_test.cpp
    ${PROJECT_SOURCE_DIR}/scene/BackdropRender_test.cpp
    ShapeRender_test.cpp
  LIBS qorv_scene qorv_render qorv_app)
lantrix_add_validation_run(render_passes_gpu_validation render_passes_gpu_test FAIL_ON_MESSAGES)
