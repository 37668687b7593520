# Window-system services: dialogs, cursors, pointer, clipboard and desktop capture.
# The window layer's cursor stack belongs to gui/; it is built here because the GUI
# library itself links the application shell.
list(APPEND QORV_APP_SOURCES
  WindowSystem.cpp
  ${PROJECT_SOURCE_DIR}/gui/WindowSystemBase.cpp)
list(APPEND QORV_APP_LIBS qorv_platform qorv_image)
lantrix_add_test(app_windowsystem_test SOURCES WindowSystem_test.cpp LIBS qorv_app)
find_package(SDL2 REQUIRED)
find_package(X11 REQUIRED)
lantrix_add_test(app_windowsystem_display_test SOURCES WindowSystemDisplay_test.cpp LIBS qorv_app SDL2::SDL2 X11::X11)
