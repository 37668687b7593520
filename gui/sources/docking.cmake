# Window docking: tabs, stacks, rows, columns, the dock, separators and the title bar;
# and the shipped workspace files.
lantrix_add_test(gui_workspace_shipped_test SOURCES WorkspaceShipped_test.cpp LIBS qorv_gui)
list(APPEND QORV_GUI_SOURCES Tab.cpp TabShelf.cpp TabBar.cpp)
lantrix_add_test(gui_tabs_test SOURCES Tabs_test.cpp LIBS qorv_gui)
list(APPEND QORV_GUI_SOURCES GrabHandle.cpp WindowStack.cpp)
lantrix_add_test(gui_window_stack_test SOURCES WindowStack_test.cpp LIBS qorv_gui)
list(APPEND QORV_GUI_SOURCES SeparatorHandle.cpp DockSeparator.cpp)
lantrix_add_test(gui_dock_separator_test SOURCES DockSeparator_test.cpp LIBS qorv_gui)
list(APPEND QORV_GUI_SOURCES WindowRow.cpp WindowRowDrop.cpp)
lantrix_add_test(gui_window_row_test SOURCES WindowRow_test.cpp LIBS qorv_gui)
list(APPEND QORV_GUI_SOURCES WindowColumn.cpp WindowColumnDrop.cpp)
lantrix_add_test(gui_window_column_test SOURCES WindowColumn_test.cpp LIBS qorv_gui)
