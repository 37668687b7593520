# The pointer surface under a viewport: its input goes to the owner's callables.
list(APPEND QORV_GUI_SOURCES InputSurface.cpp)
lantrix_add_test(gui_inputsurface_test SOURCES InputSurface_test.cpp LIBS qorv_gui)
