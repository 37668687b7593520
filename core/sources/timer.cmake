list(APPEND QORV_CORE_SOURCES Timer.cpp)
lantrix_add_test(core_timer_test SOURCES Timer_test.cpp LIBS qorv_core)
