# The desktop side of the application shell: the application loop, frames, windows and
# their views on SDL2 with Vulkan swapchains. They talk to the program through the
# application object (app/Lantrix.*), which app/sources/lantrix.cmake adds to the same
# library: the loop calls the program and the program creates frames, so both halves
# live in one library, qorv_shell.
find_package(SDL2 REQUIRED)
add_library(qorv_shell STATIC
  ScreenSpace.cpp SDLWindowing.cpp TickSchedule.cpp
  LinuxWindow.cpp LinuxView.cpp UIFrameLinux.cpp UIFrameLinuxStatics.cpp LinuxApplication.cpp)
target_link_libraries(qorv_shell PUBLIC qorv_gui qorv_scene qorv_app qorv_rux qorv_platform qorv_core SDL2::SDL2)
lantrix_add_test(platform_frames_test
  SOURCES FakeWindowing.cpp ScreenSpace_test.cpp TickSchedule_test.cpp UIFrameLinux_test.cpp
          LinuxView_test.cpp ${PROJECT_SOURCE_DIR}/app/UIFrameBar_test.cpp
          ${PROJECT_SOURCE_DIR}/app/LantrixTestSupport.cpp
  LIBS qorv_shell)
lantrix_add_test(platform_view_gpu_test SOURCES LinuxViewGpu_test.cpp LIBS qorv_shell)
