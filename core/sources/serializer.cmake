list(APPEND QORV_CORE_SOURCES Serializer.cpp SerializerWrite.cpp SerializerRead.cpp SerializerCompare.cpp)
lantrix_add_test(core_serializer_test
  SOURCES SerializerWrite_test.cpp SerializerRead_test.cpp SerializerCompare_test.cpp
  LIBS qorv_core)
# With the precompiled GoogleTest header first, g++ 12 inlines a std::string move in
# HugeStream::write differently and warns falsely (-Warray-bounds): compile it plainly.
set_source_files_properties(SerializerWrite_test.cpp PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
