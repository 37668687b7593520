# The theme's colours and the value-tracking base of editing controls.
list(APPEND QORV_GUI_SOURCES Theme.cpp ValueTracker.cpp)
lantrix_add_test(gui_controls_test SOURCES ValueTracker_test.cpp Theme_test.cpp LIBS qorv_gui)
