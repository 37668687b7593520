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

# Device tests run on lavapipe, and each once more under the validation layer with
# synchronisation validation.
function(post_validation_twin test)
  string(REPLACE "_test" "_validation" twin ${test})
  lantrix_add_validation_run(${twin} ${test})
endfunction()

lantrix_add_test(render_llf_gpu_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LocalLaplacianFilter_test.cpp
  LIBS qorv_post)
post_validation_twin(render_llf_gpu_test)
lantrix_add_test(render_post_gpu_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PostRender_test.cpp
  LIBS qorv_post)
post_validation_twin(render_post_gpu_test)

# The grain patterns and the dirt atlas, generated at build time (never committed).
add_executable(post_grain_pack ${CMAKE_CURRENT_LIST_DIR}/PostGrainPack.cpp)
target_link_libraries(post_grain_pack PRIVATE qorv_image)
set(post_grain_work ${CMAKE_BINARY_DIR}/post_grain)
set(post_grain_outputs ${LANTRIX_APP_DIR}/data/texture/grain/dirt.tga)
foreach(kind film digital)
  foreach(tiling fine medium coarse)
    list(APPEND post_grain_outputs ${LANTRIX_APP_DIR}/data/texture/grain/${kind}_grain_${tiling}.qimg)
  endforeach()
endforeach()
add_custom_command(OUTPUT ${post_grain_outputs}
  COMMAND ${LANTRIX_PYTHON} -B ${PROJECT_SOURCE_DIR}/scripts/gen_post_grain.py ${LANTRIX_APP_DIR}/data ${post_grain_work}
  COMMAND post_grain_pack ${post_grain_work} ${LANTRIX_APP_DIR}/data
  DEPENDS ${PROJECT_SOURCE_DIR}/scripts/gen_post_grain.py post_grain_pack
  COMMENT "Generating the film grain and dirt images into data/texture/grain")
add_custom_target(lantrix_post_grain ALL DEPENDS ${post_grain_outputs})
add_dependencies(lantrix_data lantrix_post_grain)
