# The tree and list control that the scene, library, history and profiler lists derive
# from.
list(APPEND QORV_GUI_SOURCES Outline.cpp)
lantrix_add_test(gui_outline_test SOURCES Outline_test.cpp LIBS qorv_gui)
