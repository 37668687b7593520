# The post-processing chain: the camera's post-effect settings and colour curves, the
# chain that turns a rendered image into the displayed picture, and the local Laplacian
# filter behind "clarity". It sits on the device layer, the texture library and the mesh
# library's splines; it links neither the scene nor the material model.
add_library(qorv_post STATIC
  ${CMAKE_CURRENT_LIST_DIR}/PostEffect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ColorAdjustmentCurve.cpp)
target_link_libraries(qorv_post PUBLIC qorv_app qorv_image qorv_geometry qorv_rux qorv_core)

lantrix_add_test(render_post_effect_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PostEffect_test.cpp
  LIBS qorv_post)
