# Progress panels of long operations.
list(APPEND QORV_APP_SOURCES Progress.cpp)
list(APPEND QORV_APP_LIBS qorv_platform)
lantrix_add_test(app_progress_test SOURCES Progress_test.cpp LIBS qorv_app)
