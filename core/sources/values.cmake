lantrix_add_test(core_values_test
  SOURCES SmartReference_test.cpp Array_test.cpp Slice_test.cpp BlockArray_test.cpp AutoBuffer_test.cpp Function_test.cpp
  LIBS qorv_core)
