# Key bindings, commands and the hotkey files. The tooltip database that names the
# commands belongs to the GUI toolkit; it is built here until gui/ has its own library.
list(APPEND QORV_APP_SOURCES InputCommand.cpp UserKeys.cpp ${PROJECT_SOURCE_DIR}/gui/Tooltip.cpp)
lantrix_add_test(app_keys_test
  SOURCES UserKeys_test.cpp InputCommand_test.cpp ${PROJECT_SOURCE_DIR}/gui/Tooltip_test.cpp
  LIBS qorv_app)
