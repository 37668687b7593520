list(APPEND QORV_CORE_SOURCES AxisBounds.cpp TransformComponents.cpp)
lantrix_add_test(core_extras_test
  SOURCES Hash_test.cpp HashTable_test.cpp AxisBounds_test.cpp TransformComponents_test.cpp
  LIBS qorv_core)
