# Menus, context menus, the menu bar, list boxes and menu buttons.
list(APPEND QORV_GUI_SOURCES Menu.cpp ContextMenu.cpp MenuBar.cpp ListBox.cpp IconListBox.cpp MenuButton.cpp)
lantrix_add_test(gui_menu_test SOURCES Menu_test.cpp LIBS qorv_gui)
lantrix_add_test(gui_list_box_test SOURCES ListBox_test.cpp LIBS qorv_gui)
lantrix_add_test(gui_context_menus_test SOURCES ContextMenus_test.cpp LIBS qorv_gui)
lantrix_add_test(gui_menu_button_test SOURCES MenuButton_test.cpp LIBS qorv_gui)
