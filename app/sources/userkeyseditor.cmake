# The hotkey editor window. Viewports refresh it when they register hotkeys, so it is
# compiled with the scene model, as the viewports are.
target_sources(qorv_scene PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/UserKeysEditor.cpp)
