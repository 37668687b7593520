# The drag image rendered offscreen on the device, read back.
lantrix_add_test(gui_drag_image_gpu_test SOURCES DragDropGpu_test.cpp LIBS qorv_gui)
if(TARGET gui_drag_image_gpu_test)
  add_dependencies(gui_drag_image_gpu_test lantrix_data)
endif()
if(TARGET gui_drag_image_gpu_test)
  lantrix_add_validation_run(gui_drag_image_gpu_validation gui_drag_image_gpu_test TIMEOUT 600)
endif()
