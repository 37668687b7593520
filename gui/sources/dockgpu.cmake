# The dock on the device against the images in gui/golden/.
lantrix_add_test(gui_dock_gpu_test SOURCES docking/DockGpu_test.cpp LIBS qorv_gui)
if(TARGET gui_dock_gpu_test)
  add_dependencies(gui_dock_gpu_test lantrix_data)
  target_compile_definitions(gui_dock_gpu_test PRIVATE LANTRIX_GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/golden")
endif()
