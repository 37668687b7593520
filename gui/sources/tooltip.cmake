# The tooltip text database ("data/text/english.txt"); it also names the key
# bindings' commands, which it registers with them when it loads.
list(APPEND QORV_GUI_SOURCES Tooltip.cpp)
lantrix_add_test(gui_tooltip_test SOURCES Tooltip_test.cpp LIBS qorv_gui)
