# Curve preset files: four curves in their text form.
list(APPEND QORV_GUI_SOURCES CurvePreset.cpp)
lantrix_add_test(gui_curve_preset_test SOURCES CurvePreset_test.cpp LIBS qorv_gui)
