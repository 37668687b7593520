list(APPEND QORV_CORE_SOURCES Log.cpp)
lantrix_add_test(core_log_test SOURCES Log_test.cpp LIBS qorv_core)
