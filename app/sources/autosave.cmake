# Auto-save and the lock file. The editor it copies the scene through lives in scene/.
list(APPEND QORV_APP_SOURCES AutoSave.cpp)
list(APPEND QORV_APP_LIBS qorv_scene)
lantrix_add_test(app_autosave_test SOURCES AutoSave_test.cpp LIBS qorv_app)
