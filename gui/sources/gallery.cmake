# gui_gallery: named controls in fixed windows for the end-to-end tests (a test
# program; it is not installed). It sits on the desktop frames like lantrix does.
if(LANTRIX_TESTS)
  add_executable(gui_gallery gallery/gui_gallery.cpp)
  target_link_libraries(gui_gallery PRIVATE qorv_e2e qorv_shell qorv_gui qorv_image)
  # The shell windows' scenes.
  target_sources(gui_gallery PRIVATE gallery/scenes_shell.cpp)
  target_link_libraries(gui_gallery PRIVATE qorv_shellwin)
  # The docking scene loads workspaces through the editor, with real viewport containers.
  target_sources(gui_gallery PRIVATE gallery/scenes_dock.cpp ${PROJECT_SOURCE_DIR}/viewport/ViewportServicesForTests.cpp)
  target_link_libraries(gui_gallery PRIVATE qorv_viewport qorv_scene)
  set_target_properties(gui_gallery PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  add_dependencies(gui_gallery lantrix_data)
endif()
if(LANTRIX_TESTS)
  add_test(NAME gui_gallery_e2e
    COMMAND xvfb-run -a -s "-screen 0 1600x1000x24"
            /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/gallery/gallery_e2e_test.py $<TARGET_FILE:gui_gallery>
            ${CMAKE_BINARY_DIR}/testhome/gui_gallery_e2e/shot.png)
  set_tests_properties(gui_gallery_e2e PROPERTIES TIMEOUT 300
    ENVIRONMENT "HOME=${CMAKE_BINARY_DIR}/testhome/gui_gallery_e2e;XDG_DATA_HOME=${CMAKE_BINARY_DIR}/testhome/gui_gallery_e2e/.local/share")
  file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/testhome/gui_gallery_e2e")
  file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/testhome/gui_gallery_shot")
  add_test(NAME gui_gallery_shot COMMAND gui_gallery --shot ${CMAKE_BINARY_DIR}/testhome/gui_gallery_shot/shot.png)
  set_tests_properties(gui_gallery_shot PROPERTIES
    ENVIRONMENT "HOME=${CMAKE_BINARY_DIR}/testhome/gui_gallery_shot;XDG_DATA_HOME=${CMAKE_BINARY_DIR}/testhome/gui_gallery_shot/.local/share")
  # The 40-item menu on a short screen (clipped into a scroll box) and on one too small
  # for any menu (a warning in log.txt); each run has its own per-user folder.
  foreach(screen_height 300 20)
    set(menu40_home "${CMAKE_BINARY_DIR}/testhome/gui_gallery_menu40_${screen_height}")
    file(MAKE_DIRECTORY "${menu40_home}")
    add_test(NAME gui_gallery_menu40_${screen_height}
      COMMAND xvfb-run -a -s "-screen 0 1600x${screen_height}x24"
              /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/gallery/gallery_e2e_test.py $<TARGET_FILE:gui_gallery>
              --menu40 ${screen_height})
    set_tests_properties(gui_gallery_menu40_${screen_height} PROPERTIES TIMEOUT 120
      ENVIRONMENT "HOME=${menu40_home};XDG_DATA_HOME=${menu40_home}/.local/share")
  endforeach()
endif()
# The shell windows' scenes under a virtual X server.
if(LANTRIX_TESTS)
  add_test(NAME gui_gallery_shell_e2e
    COMMAND xvfb-run -a -s "-screen 0 1600x1000x24"
            /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/gallery/shell_e2e_test.py $<TARGET_FILE:gui_gallery>
            ${CMAKE_BINARY_DIR}/testhome/gui_gallery_shell_e2e)
  set_tests_properties(gui_gallery_shell_e2e PROPERTIES TIMEOUT 300
    ENVIRONMENT "HOME=${CMAKE_BINARY_DIR}/testhome/gui_gallery_shell_e2e;XDG_DATA_HOME=${CMAKE_BINARY_DIR}/testhome/gui_gallery_shell_e2e/.local/share")
  file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/testhome/gui_gallery_shell_e2e")
endif()
# Docking through the editor's workspaces under a virtual X server; the big screen
# case restores a floating frame stored wider than 3840.
if(LANTRIX_TESTS)
  foreach(dock_case normal big)
    set(dock_home "${CMAKE_BINARY_DIR}/testhome/gui_gallery_dock_${dock_case}")
    file(MAKE_DIRECTORY "${dock_home}")
    if(dock_case STREQUAL "big")
      set(dock_screen "3840x2160x24")
      set(dock_flag "--big")
    else()
      set(dock_screen "1600x1000x24")
      set(dock_flag "")
    endif()
    add_test(NAME gui_gallery_dock_${dock_case}
      COMMAND xvfb-run -a -s "-screen 0 ${dock_screen}"
              /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/gallery/dock_e2e_test.py $<TARGET_FILE:gui_gallery>
              ${PROJECT_SOURCE_DIR} ${dock_home} ${dock_flag})
    set_tests_properties(gui_gallery_dock_${dock_case} PROPERTIES TIMEOUT 300
      ENVIRONMENT "HOME=${dock_home};XDG_DATA_HOME=${dock_home}/.local/share")
  endforeach()
endif()
