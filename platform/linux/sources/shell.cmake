# The desktop side of the application shell: the application loop, frames, windows and
# their views on SDL2 with Vulkan swapchains (qorv_shell). It implements the GUI's
# frames (UIFramePlatform) and calls the program above it only through the hooks the
# program registers (platform::Program). qorv_platform_fake is a scripted desktop for
# tests.
find_package(SDL2 REQUIRED)
add_library(qorv_shell STATIC
  ScreenSpace.cpp SDLWindowing.cpp TickSchedule.cpp RedrawPolicy.cpp
  LinuxWindow.cpp LinuxView.cpp UIFrameLinux.cpp UIFrameLinuxStatics.cpp LinuxApplication.cpp)
target_link_libraries(qorv_shell PUBLIC qorv_gui qorv_app qorv_rux qorv_platform qorv_core SDL2::SDL2)
add_library(qorv_platform_fake STATIC FakeWindowing.cpp)
target_link_libraries(qorv_platform_fake PUBLIC qorv_shell)
lantrix_add_test(platform_frames_test
  SOURCES ScreenSpace_test.cpp TickSchedule_test.cpp RedrawPolicy_test.cpp PointerBatch_test.cpp UIFrameLinux_test.cpp UIFrameBar_test.cpp
  LIBS qorv_shell qorv_platform_fake)
lantrix_add_test(platform_view_gpu_test SOURCES LinuxViewGpu_test.cpp LIBS qorv_shell)
lantrix_add_test(platform_title_bar_test SOURCES TitleBarDesktop_test.cpp LIBS qorv_shell qorv_platform_fake)
lantrix_add_test(platform_window_keyboard_test SOURCES WindowKeyboard_test.cpp LIBS qorv_shell SDL2::SDL2)
lantrix_add_test(platform_window_size_hints_test SOURCES WindowSizeHints_test.cpp LIBS qorv_shell SDL2::SDL2 X11::X11)
