# Window docking: tabs, stacks, rows, columns, the dock, separators and the title bar;
# and the shipped workspace files.
lantrix_add_test(gui_workspace_shipped_test SOURCES WorkspaceShipped_test.cpp LIBS qorv_gui)
