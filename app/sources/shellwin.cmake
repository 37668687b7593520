# The shell's windows built on the GUI toolkit (profiler table, console, preferences,
# shader debugger). They sit above the GUI, the scene and the embedded Python, so they
# form a library of their own between those and the program object.
add_library(qorv_shellwin STATIC ProfilerTable.cpp ConsoleWindow.cpp PreferencesWindow.cpp ShellWindows.cpp ShaderDebuggerWindow.cpp WorkspaceBar.cpp)
target_link_libraries(qorv_shellwin PUBLIC qorv_python qorv_scene qorv_gui qorv_app qorv_rux qorv_core)
list(APPEND QORV_PROGRAM_LIBS qorv_shellwin)
lantrix_add_test(app_shellwin_test SOURCES ProfilerTable_test.cpp ConsoleWindow_test.cpp PreferencesWindow_test.cpp ShellWindows_test.cpp ShaderDebuggerWindow_test.cpp WorkspaceBar_test.cpp LIBS qorv_shellwin)
# On the device: each window drawn offscreen against the images in app/golden/.
lantrix_add_test(app_shellwin_gpu_test SOURCES ShellWindowsGpu_test.cpp LIBS qorv_shellwin)
if(TARGET app_shellwin_gpu_test)
  add_dependencies(app_shellwin_gpu_test lantrix_data)
  target_compile_definitions(app_shellwin_gpu_test PRIVATE LANTRIX_SHELL_GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/golden")
  # Once more under the validation layer with synchronisation validation.
  lantrix_add_validation_run(app_shellwin_gpu_validation app_shellwin_gpu_test TIMEOUT 600)
endif()
