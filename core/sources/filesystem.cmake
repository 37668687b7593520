list(APPEND QORV_CORE_SOURCES FileSystem.cpp SafeFileName.cpp FilePanels.cpp Launch.cpp ChildProcess.cpp)
lantrix_add_test(core_filesystem_test
  SOURCES FileSystem_test.cpp FilePanels_test.cpp Launch_test.cpp
  LIBS qorv_core)
