# qorv_e2e: the desktop window the end-to-end test programs share (the gallery here,
# the viewport's and the sky light editor's in their folders). Not part of lantrix.
if(LANTRIX_TESTS)
  add_library(qorv_e2e STATIC e2e/E2EWindow.cpp)
  target_link_libraries(qorv_e2e PUBLIC qorv_shell qorv_gui qorv_app qorv_rux)
endif()
