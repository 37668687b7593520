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
  lantrix_add_validation_run(gui_draw_gpu_validation gui_draw_gpu_test TIMEOUT 600)
endif()
