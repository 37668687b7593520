# Frames, the least of the control tree and 2D drawing they need, workspace files, and
# the frame bar of the application shell (app/UIFrameBar.cpp), which the GUI root
# creates.
list(APPEND QORV_GUI_SOURCES
  UIFrame.cpp Control.cpp DragDrop.cpp GUI.cpp GUIDraw.cpp Workspace.cpp
  ${PROJECT_SOURCE_DIR}/app/UIFrameBar.cpp)
lantrix_add_test(gui_workspace_test SOURCES Workspace_test.cpp LIBS qorv_gui)
