# Display and value controls: progress bar, status box and wheel, image boxes and the
# popup preview, the dial and the spinner.
list(APPEND QORV_GUI_SOURCES ProgressBar.cpp StatusBox.cpp ProgressWheel.cpp ImageBox.cpp PopupImagePreview.cpp Dial.cpp Spinner.cpp LockableControl.cpp Slider.cpp MultiSlider.cpp)
lantrix_add_test(gui_displays_test SOURCES Displays_test.cpp Dial_test.cpp Spinner_test.cpp LockableControl_test.cpp Slider_test.cpp MultiSlider_test.cpp LIBS qorv_gui)
# Text displays: labels, computed labels, links and the long scrolling text.
list(APPEND QORV_GUI_SOURCES Text.cpp SmartText.cpp TextLink.cpp LongText.cpp DoubleClickText.cpp)
lantrix_add_test(gui_text_displays_test SOURCES Text_test.cpp LIBS qorv_gui)
# Multi-handle slider and the size editor.
list(APPEND QORV_GUI_SOURCES SizeEditor.cpp)
lantrix_add_test(gui_size_editor_test SOURCES SizeEditor_test.cpp LIBS qorv_gui)
# The colour swatch and the shared picker window's swatch bookkeeping.
list(APPEND QORV_GUI_SOURCES ColorPicker.cpp PickerWindow.cpp)
lantrix_add_test(gui_color_picker_test SOURCES ColorPicker_test.cpp LIBS qorv_gui)
# The save-preset dialog over a JSON manifest.
list(APPEND QORV_GUI_SOURCES SavePresetWindow.cpp)
lantrix_add_test(gui_save_preset_test SOURCES SavePresetWindow_test.cpp LIBS qorv_gui)
# The gradient slider, and the gradient it edits.
list(APPEND QORV_GUI_SOURCES GradientSliderHandle.cpp GradientSlider.cpp GradientData.cpp)
lantrix_add_test(gui_gradient_slider_test SOURCES GradientSlider_test.cpp GradientData_test.cpp LIBS qorv_gui)
# The shipped tooltip text (data/text/english.txt) against the default hotkeys.
lantrix_add_test(gui_tooltip_text_test SOURCES TooltipText_test.cpp LIBS qorv_gui)
# The search bar and its chips.
list(APPEND QORV_GUI_SOURCES SearchBar.cpp SearchTag.cpp)
lantrix_add_test(gui_search_bar_test SOURCES SearchBar_test.cpp LIBS qorv_gui)
# The floating tooltip window.
list(APPEND QORV_GUI_SOURCES TooltipWindow.cpp)
lantrix_add_test(gui_tooltip_window_test SOURCES TooltipWindow_test.cpp LIBS qorv_gui)
# The drag image's window.
list(APPEND QORV_GUI_SOURCES DragWindow.cpp)
lantrix_add_test(gui_drag_window_test SOURCES DragWindow_test.cpp LIBS qorv_gui)
# The thumbnail button with its popup preview.
list(APPEND QORV_GUI_SOURCES PreviewButton.cpp)
lantrix_add_test(gui_preview_button_test SOURCES PreviewButton_test.cpp LIBS qorv_gui)
