# The frame timer and the clocks and GPU queries it measures with (shared with the
# profiler).
list(APPEND QORV_APP_SOURCES FrameTimer.cpp TimingSource.cpp)
list(APPEND QORV_APP_LIBS qorv_rux)
lantrix_add_test(app_frametimer_test SOURCES FrameTimer_test.cpp LIBS qorv_app qorv_rux)
