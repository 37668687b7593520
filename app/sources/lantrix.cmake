# Program entry, boot, the tick and quit (the application object), the program's quit
# command and user report. They join the shell library (qorv_shell,
# platform/linux/sources/shell.cmake); the later subsystems boot and the tick call
# are the libraries of their own folders.

target_sources(qorv_shell PRIVATE
  Lantrix.cpp LantrixTick.cpp LantrixWorkspaces.cpp LantrixServices.cpp
  MainMenu.cpp UserReport.cpp Brevel.cpp
  ${PROJECT_SOURCE_DIR}/scene/EditorServices.cpp)
target_link_libraries(qorv_shell PUBLIC
  qorv_material qorv_viewport qorv_texproject qorv_bake qorv_anim qorv_io qorv_library qorv_python)

lantrix_add_test(app_lantrix_test
  SOURCES Lantrix_test.cpp LantrixWorkspaces_test.cpp LantrixTestSupport.cpp
          ${PROJECT_SOURCE_DIR}/platform/linux/FakeWindowing.cpp
  LIBS qorv_shell)
find_package(X11 REQUIRED)
lantrix_add_test(app_lantrix_run_test SOURCES LantrixRun_test.cpp LIBS qorv_core X11::X11)
if(TARGET app_lantrix_run_test)
  add_dependencies(app_lantrix_run_test lantrix)
  target_compile_definitions(app_lantrix_run_test PRIVATE LANTRIX_BINARY="$<TARGET_FILE:lantrix>"
    LANTRIX_BUILD_DIR="${PROJECT_BINARY_DIR}" LANTRIX_CMAKE="${CMAKE_COMMAND}")
endif()
