list(APPEND QORV_CORE_SOURCES Resource.cpp)
lantrix_add_test(core_resource_test SOURCES Resource_test.cpp LIBS qorv_core)
