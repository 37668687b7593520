# The post-processing chain: the camera's post-effect settings and colour curves, the
# chain that turns a rendered image into the displayed picture, and the local Laplacian
# filter behind "clarity". It sits on the device layer, the texture library and the mesh
# library's splines; it links neither the scene nor the material model.
add_library(qorv_post STATIC
  ${CMAKE_CURRENT_LIST_DIR}/PostEffect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ColorAdjustmentCurve.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LocalLaplacianFilter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PostRender.cpp)
target_link_libraries(qorv_post PUBLIC qorv_app qorv_image qorv_geometry qorv_rux qorv_core)

lantrix_add_test(render_post_effect_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PostEffect_test.cpp
  LIBS qorv_post)

# The filter on the device (lavapipe in CI), and once more under the validation layer
# with synchronisation validation.
lantrix_add_test(render_llf_gpu_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LocalLaplacianFilter_test.cpp
  LIBS qorv_post)
if(LANTRIX_TESTS)
  set(render_llf_validation_home "${CMAKE_BINARY_DIR}/testhome/render_llf_gpu_validation")
  file(MAKE_DIRECTORY "${render_llf_validation_home}")
  add_test(NAME render_llf_gpu_validation COMMAND render_llf_gpu_test WORKING_DIRECTORY "${LANTRIX_APP_DIR}")
  set_tests_properties(render_llf_gpu_validation PROPERTIES
    ENVIRONMENT "VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation;VK_LAYER_ENABLES=VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT;HOME=${render_llf_validation_home};XDG_DATA_HOME=${render_llf_validation_home}/.local/share;LANTRIX_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endif()

# The chain on the device, and once more under validation with synchronisation checks.
lantrix_add_test(render_post_gpu_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PostRender_test.cpp
  LIBS qorv_post)
if(LANTRIX_TESTS)
  set(render_post_validation_home "${CMAKE_BINARY_DIR}/testhome/render_post_gpu_validation")
  file(MAKE_DIRECTORY "${render_post_validation_home}")
  add_test(NAME render_post_gpu_validation COMMAND render_post_gpu_test WORKING_DIRECTORY "${LANTRIX_APP_DIR}")
  set_tests_properties(render_post_gpu_validation PROPERTIES
    ENVIRONMENT "VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation;VK_LAYER_ENABLES=VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT;HOME=${render_post_validation_home};XDG_DATA_HOME=${render_post_validation_home}/.local/share;LANTRIX_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endif()
