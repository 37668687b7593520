# Key bindings, commands and the hotkey files. Names and descriptions come from the
# tooltip texts of the GUI toolkit, which register themselves when they load.
list(APPEND QORV_APP_SOURCES InputCommand.cpp UserKeys.cpp)
lantrix_add_test(app_keys_test SOURCES UserKeys_test.cpp InputCommand_test.cpp LIBS qorv_app)
