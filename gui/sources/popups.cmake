# Pop-up panels in frames of their own, and the docking chain such frames hold.
list(APPEND QORV_GUI_SOURCES FrameDock.cpp FocusedWindow.cpp)
lantrix_add_test(gui_focused_window_test SOURCES FocusedWindow_test.cpp LIBS qorv_gui)
