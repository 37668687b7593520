# Window-system services: dialogs, cursors and the cursor stack, pointer, clipboard
# and desktop capture.
list(APPEND QORV_APP_SOURCES WindowSystem.cpp WindowSystemCursor.cpp)
list(APPEND QORV_APP_LIBS qorv_platform qorv_image)
lantrix_add_test(app_windowsystem_test SOURCES WindowSystem_test.cpp LIBS qorv_app)
find_package(SDL2 REQUIRED)
find_package(X11 REQUIRED)
lantrix_add_test(app_windowsystem_display_test SOURCES WindowSystemDisplay_test.cpp LIBS qorv_app SDL2::SDL2 X11::X11)
