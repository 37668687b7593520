# Frames, the least of the control tree and 2D drawing they need, the frame bar the
# GUI root creates, and workspace files.
list(APPEND QORV_GUI_SOURCES
  GUIRect.cpp UIFrame.cpp UIFrameHeadless.cpp Control.cpp DragDrop.cpp GUI.cpp Workspace.cpp UIFrameBar.cpp)
lantrix_add_test(gui_workspace_test SOURCES Workspace_test.cpp LIBS qorv_gui)
lantrix_add_test(gui_rect_test SOURCES GUIRect_test.cpp LIBS qorv_gui)
lantrix_add_test(gui_control_test SOURCES Control_test.cpp LIBS qorv_gui)
lantrix_add_test(gui_routing_test SOURCES GUIRouting_test.cpp LIBS qorv_gui)
lantrix_add_test(gui_drag_drop_test SOURCES DragDrop_test.cpp LIBS qorv_gui)
lantrix_add_test(gui_root_test SOURCES GUIRoot_test.cpp LIBS qorv_gui)
lantrix_add_test(gui_frame_windows_test SOURCES UIFrameWindows_test.cpp LIBS qorv_gui)
