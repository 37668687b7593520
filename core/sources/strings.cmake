list(APPEND QORV_CORE_SOURCES StringFormat.cpp StringParse.cpp StringEncoding.cpp)
lantrix_add_test(core_strings_test
  SOURCES StringFormat_test.cpp StringParse_test.cpp StringEncoding_test.cpp
  LIBS qorv_core)
