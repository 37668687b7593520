# The performance window, its counters and its scrolling value graph.
list(APPEND QORV_GUI_SOURCES PerfCounter.cpp GraphView.cpp PerfWindow.cpp)
lantrix_add_test(gui_perf_test SOURCES GraphView_test.cpp LIBS qorv_gui)
# The graph shader on the device, also under the validation layer.
lantrix_add_test(gui_graph_gpu_test SOURCES GraphViewGpu_test.cpp LIBS qorv_gui)
if(TARGET gui_graph_gpu_test)
  add_dependencies(gui_graph_gpu_test lantrix_data)
  lantrix_add_validation_run(gui_graph_gpu_validation gui_graph_gpu_test TIMEOUT 300)
endif()
