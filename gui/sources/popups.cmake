# Pop-up panels in frames of their own, and the docking chain such frames hold.
list(APPEND QORV_GUI_SOURCES FrameDock.cpp FocusedWindow.cpp)
lantrix_add_test(gui_focused_window_test SOURCES FocusedWindow_test.cpp LIBS qorv_gui)
# The box that owns a render texture of its own size.
list(APPEND QORV_GUI_SOURCES AutoImageBox.cpp)
lantrix_add_test(gui_auto_image_box_test SOURCES AutoImageBoxGpu_test.cpp LIBS qorv_gui)
if(TARGET gui_auto_image_box_test)
  lantrix_add_validation_run(gui_auto_image_box_validation gui_auto_image_box_test TIMEOUT 600)
endif()
