# Small compound controls: the one-row tab selector and the filter toggle.
list(APPEND QORV_GUI_SOURCES TabSelector.cpp FilterToggle.cpp)
lantrix_add_test(gui_tab_selector_test SOURCES TabSelector_test.cpp LIBS qorv_gui)
