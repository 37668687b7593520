# Program entry, boot, the tick and quit (the application object), the hooks the
# desktop layer calls, the program's quit command and user report: the program
# library (qorv_lantrix), above the desktop layer and every subsystem library.
list(APPEND QORV_PROGRAM_SOURCES
  Lantrix.cpp LantrixTick.cpp LantrixWorkspaces.cpp LantrixServices.cpp LantrixPlatform.cpp
  MainMenu.cpp UserReport.cpp Brevel.cpp ImageWindows.cpp
  MaterialWindows.cpp)
list(APPEND QORV_PROGRAM_LIBS
  qorv_material qorv_material_editor qorv_viewport qorv_texproject qorv_bake qorv_anim qorv_io qorv_library qorv_python qorv_image_ui)

lantrix_add_test(app_lantrix_test
  SOURCES Lantrix_test.cpp LantrixWorkspaces_test.cpp LantrixView_test.cpp LantrixTestSupport.cpp
  ImageWindows_test.cpp
  LIBS qorv_lantrix qorv_platform_fake)
lantrix_add_test(app_material_windows_test SOURCES MaterialWindows_test.cpp LIBS qorv_lantrix)
find_package(X11 REQUIRED)
lantrix_add_test(app_lantrix_run_test SOURCES LantrixRun_test.cpp LIBS qorv_core X11::X11)
if(TARGET app_lantrix_run_test)
  add_dependencies(app_lantrix_run_test lantrix)
  target_compile_definitions(app_lantrix_run_test PRIVATE LANTRIX_BINARY="$<TARGET_FILE:lantrix>"
    LANTRIX_BUILD_DIR="${PROJECT_BINARY_DIR}" LANTRIX_CMAKE="${CMAKE_COMMAND}")
endif()
