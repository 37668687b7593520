# The colour and grayscale pickers: their arithmetic, saved swatches and windows.
list(APPEND QORV_GUI_SOURCES PickerColorModel.cpp)
lantrix_add_test(gui_picker_model_test SOURCES PickerColorModel_test.cpp PickerWindow_test.cpp LIBS qorv_gui)
