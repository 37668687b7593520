# The main menu's shell commands and its plug-in menu, on a headless frame (its model
# imports go through the editor).
lantrix_add_test(app_mainmenu_test SOURCES MainMenu_test.cpp ${PROJECT_SOURCE_DIR}/io/ImportServicesForTests.cpp
  LIBS qorv_lantrix)
