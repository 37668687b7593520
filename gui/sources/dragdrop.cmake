# The drag image rendered offscreen on the device, read back.
lantrix_add_test(gui_drag_image_gpu_test SOURCES DragDropGpu_test.cpp LIBS qorv_gui)
if(TARGET gui_drag_image_gpu_test)
  add_dependencies(gui_drag_image_gpu_test lantrix_data)
endif()
if(TARGET gui_drag_image_gpu_test)
  set(gui_drag_image_validation_home "${CMAKE_BINARY_DIR}/testhome/gui_drag_image_gpu_validation")
  file(MAKE_DIRECTORY "${gui_drag_image_validation_home}")
  add_test(NAME gui_drag_image_gpu_validation COMMAND gui_drag_image_gpu_test WORKING_DIRECTORY "${LANTRIX_APP_DIR}")
  set_tests_properties(gui_drag_image_gpu_validation PROPERTIES
    ENVIRONMENT "VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation;VK_LAYER_ENABLES=VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT;HOME=${gui_drag_image_validation_home};XDG_DATA_HOME=${gui_drag_image_validation_home}/.local/share"
    TIMEOUT 600)
endif()
