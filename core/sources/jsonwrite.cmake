list(APPEND QORV_CORE_SOURCES JSONWrite.cpp)
lantrix_add_test(core_jsonwrite_test SOURCES JSONWrite_test.cpp LIBS qorv_core)
