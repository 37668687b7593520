# The performance window, its counters and its scrolling value graph.
list(APPEND QORV_GUI_SOURCES PerfCounter.cpp GraphView.cpp PerfWindow.cpp)
lantrix_add_test(gui_perf_test SOURCES GraphView_test.cpp LIBS qorv_gui)
