# 2D drawing: rectangles batched to the fill shaders, scissors, nine-slice frames and
# the GUI images; a recording backend for tests and runs without a device.
list(APPEND QORV_GUI_SOURCES GUIDraw.cpp GUIDrawDevice.cpp GUIDrawRecorder.cpp Font.cpp)
lantrix_add_test(gui_draw_test SOURCES GUIDraw_test.cpp LIBS qorv_gui)
lantrix_add_test(gui_font_test SOURCES Font_test.cpp LIBS qorv_gui)
if(TARGET gui_font_test)
  add_dependencies(gui_font_test lantrix_data)
endif()
# On the device: offscreen scenes against the images in gui/golden/, also under the
# validation layer with synchronisation validation.
lantrix_add_test(gui_draw_gpu_test SOURCES GUIDrawGpu_test.cpp LIBS qorv_gui)
if(TARGET gui_draw_gpu_test)
  add_dependencies(gui_draw_gpu_test lantrix_data)
  target_compile_definitions(gui_draw_gpu_test PRIVATE LANTRIX_GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/golden")
  set(gui_validation_home "${CMAKE_BINARY_DIR}/testhome/gui_draw_gpu_validation")
  file(MAKE_DIRECTORY "${gui_validation_home}")
  add_test(NAME gui_draw_gpu_validation COMMAND gui_draw_gpu_test WORKING_DIRECTORY "${LANTRIX_APP_DIR}")
  set_tests_properties(gui_draw_gpu_validation PROPERTIES
    ENVIRONMENT "VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation;VK_LAYER_ENABLES=VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT;HOME=${gui_validation_home};XDG_DATA_HOME=${gui_validation_home}/.local/share"
    TIMEOUT 600)
endif()
