# Depth of field and lens flare: the passes, the lens system and the bokeh aperture they
# share.
target_sources(qorv_render PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DepthOfField.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LensFlare.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LensSystem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Aperture.cpp)

# The preset aperture shapes, generated at build time (never committed).
add_executable(dof_aperture_pack ${CMAKE_CURRENT_LIST_DIR}/DepthOfFieldAperturePack.cpp)
target_link_libraries(dof_aperture_pack PRIVATE qorv_image)
set(aperture_work ${CMAKE_BINARY_DIR}/aperture)
set(aperture_outputs ${LANTRIX_APP_DIR}/data/texture/aperture/Circle.qimg)
add_custom_command(OUTPUT ${aperture_outputs}
  COMMAND ${LANTRIX_PYTHON} -B ${PROJECT_SOURCE_DIR}/scripts/gen_aperture.py ${aperture_work}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${LANTRIX_APP_DIR}/data/texture/aperture
  COMMAND dof_aperture_pack ${aperture_work}/Circle.tga ${LANTRIX_APP_DIR}/data/texture/aperture/Circle.qimg
  DEPENDS ${PROJECT_SOURCE_DIR}/scripts/gen_aperture.py dof_aperture_pack
  COMMENT "Generating the aperture shapes into data/texture/aperture")
add_custom_target(lantrix_aperture_shapes ALL DEPENDS ${aperture_outputs})
add_dependencies(lantrix_data lantrix_aperture_shapes)

# The lens system and the pass constants, without a device.
lantrix_add_test(render_lens_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/LensSystem_test.cpp LIBS qorv_render qorv_app)

# The passes on the device (one process), and once more under the validation layer with
# synchronisation validation.
lantrix_add_test(render_dof_gpu_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/DepthOfField_test.cpp ${CMAKE_CURRENT_LIST_DIR}/LensFlare_test.cpp LIBS qorv_render qorv_app)
if(LANTRIX_TESTS)
  add_dependencies(render_dof_gpu_test lantrix_aperture_shapes)
  lantrix_add_validation_run(render_dof_gpu_validation render_dof_gpu_test FAIL_ON_MESSAGES)
endif()
