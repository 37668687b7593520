# The theme's colours, the value-tracking base of editing controls, buttons and check
# boxes.
list(APPEND QORV_GUI_SOURCES Theme.cpp ValueTracker.cpp Buttons.cpp Window.cpp AutoWindow.cpp TextBox.cpp ScrollBox.cpp Drawer.cpp)
lantrix_add_test(gui_controls_test SOURCES ValueTracker_test.cpp Theme_test.cpp Buttons_test.cpp AutoWindow_test.cpp Drawer_test.cpp TextBox_test.cpp ScrollBox_test.cpp Window_test.cpp Drawer_test.cpp LIBS qorv_gui)
