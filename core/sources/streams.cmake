list(APPEND QORV_CORE_SOURCES
  Stream.cpp FileStream.cpp MemoryStream.cpp BufferedReader.cpp Blob.cpp GZIP.cpp AtomicFile.cpp)
lantrix_add_test(core_streams_test
  SOURCES Stream_test.cpp MemoryStream_test.cpp FileStream_test.cpp BufferedReader_test.cpp
          GZIP_test.cpp AtomicFile_test.cpp
  LIBS qorv_core)
