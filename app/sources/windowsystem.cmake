# Window-system services: dialogs, cursors, pointer, clipboard and desktop capture.
# The window layer's cursor stack and the CPU image it hands over belong to gui/ and
# image/; they are built here until those folders have libraries of their own.
list(APPEND QORV_APP_SOURCES
  WindowSystem.cpp
  ${PROJECT_SOURCE_DIR}/gui/WindowSystemBase.cpp
  ${PROJECT_SOURCE_DIR}/image/Image.cpp
  ${PROJECT_SOURCE_DIR}/image/ImageEditor.cpp)
list(APPEND QORV_APP_LIBS qorv_platform)
lantrix_add_test(app_windowsystem_test SOURCES WindowSystem_test.cpp LIBS qorv_app)
find_package(SDL2 REQUIRED)
lantrix_add_test(app_windowsystem_display_test SOURCES WindowSystemDisplay_test.cpp LIBS qorv_app SDL2::SDL2)
