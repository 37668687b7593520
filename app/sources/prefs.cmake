# Preferences and prefs.txt, and Stringable (an object whose text form is read from
# and written to a file whole), which they are.
list(APPEND QORV_APP_SOURCES Preferences.cpp Stringable.cpp)
lantrix_add_test(app_prefs_test SOURCES Preferences_test.cpp Stringable_test.cpp LIBS qorv_app)
