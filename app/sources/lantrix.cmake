# Program entry, boot, the tick and quit (the application object), the program's quit
# command and user report, and the least of later subsystems that boot and the tick
# call, each in its own folder until that folder has a library: they join the shell
# library (qorv_shell, platform/linux/sources/shell.cmake).

target_sources(qorv_shell PRIVATE
  Lantrix.cpp LantrixTick.cpp LantrixWorkspaces.cpp LantrixServices.cpp
  MainMenu.cpp UserReport.cpp Brevel.cpp
  ${PROJECT_SOURCE_DIR}/scene/EditorServices.cpp
  ${PROJECT_SOURCE_DIR}/material/MaterialSet.cpp
  ${PROJECT_SOURCE_DIR}/viewport/ViewportScene.cpp
  ${PROJECT_SOURCE_DIR}/texproject/LayerProject.cpp
  ${PROJECT_SOURCE_DIR}/bake/BakerQueue.cpp
  ${PROJECT_SOURCE_DIR}/anim/Animation.cpp
  ${PROJECT_SOURCE_DIR}/io/USDExport.cpp
  ${PROJECT_SOURCE_DIR}/library/Library.cpp
  ${PROJECT_SOURCE_DIR}/python/PythonInstance.cpp)

lantrix_add_test(app_lantrix_test
  SOURCES Lantrix_test.cpp LantrixWorkspaces_test.cpp LantrixTestSupport.cpp
          ${PROJECT_SOURCE_DIR}/platform/linux/FakeWindowing.cpp
  LIBS qorv_shell)
lantrix_add_test(app_lantrix_run_test SOURCES LantrixRun_test.cpp LIBS qorv_core)
if(TARGET app_lantrix_run_test)
  add_dependencies(app_lantrix_run_test lantrix)
  target_compile_definitions(app_lantrix_run_test PRIVATE LANTRIX_BINARY="$<TARGET_FILE:lantrix>")
endif()
