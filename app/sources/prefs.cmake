# Preferences and prefs.txt. Stringable (the text-form file helper) lives with the scene
# model; it is built here until scene/ has its own library.
list(APPEND QORV_APP_SOURCES Preferences.cpp ${PROJECT_SOURCE_DIR}/scene/Stringable.cpp)
lantrix_add_test(app_prefs_test
  SOURCES Preferences_test.cpp ${PROJECT_SOURCE_DIR}/scene/Stringable_test.cpp
  LIBS qorv_app)
