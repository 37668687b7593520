# The main menu's shell commands and its plug-in menu, on a headless frame.
lantrix_add_test(app_mainmenu_test SOURCES MainMenu_test.cpp LIBS qorv_lantrix)
