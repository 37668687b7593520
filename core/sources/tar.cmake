list(APPEND QORV_CORE_SOURCES LZW.cpp Tar.cpp Compression.cpp)
lantrix_add_test(core_tar_test SOURCES LZW_test.cpp Tar_test.cpp Compression_test.cpp TgzStrict_test.cpp LIBS qorv_core)
