list(APPEND QORV_CORE_SOURCES Serializer.cpp SerializerWrite.cpp SerializerRead.cpp SerializerCompare.cpp)
lantrix_add_test(core_serializer_test
  SOURCES SerializerWrite_test.cpp SerializerRead_test.cpp SerializerCompare_test.cpp
  LIBS qorv_core)
