list(APPEND QORV_CORE_SOURCES FileType.cpp)
lantrix_add_test(core_filetype_test SOURCES FileType_test.cpp LIBS qorv_core)
