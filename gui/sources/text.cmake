# Text layout (qorv_text, gui/CMakeLists.txt) over the font files tools/fontc writes.
lantrix_add_test(gui_text_test SOURCES TextEngine_test.cpp LIBS qorv_text)
if(TARGET gui_text_test)
  add_dependencies(gui_text_test lantrix_fonts)
  target_compile_definitions(gui_text_test PRIVATE LANTRIX_TEST_FONT_DIR="${LANTRIX_APP_DIR}/data/gui/font")
endif()
