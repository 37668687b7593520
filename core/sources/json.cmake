list(APPEND QORV_CORE_SOURCES JSONObject.cpp)
lantrix_add_test(core_json_test SOURCES JSONObject_test.cpp LIBS qorv_core)
