# Auto-save and the lock file. The editor registers the document it copies
# (AutoSaveSystem::setDocument); the test drives the real editor.
list(APPEND QORV_APP_SOURCES AutoSave.cpp)
lantrix_add_test(app_autosave_test SOURCES AutoSave_test.cpp LIBS qorv_scene qorv_app)
