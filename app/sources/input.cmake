# Per-frame input state and its SDL event mapping.
find_package(SDL2 REQUIRED)
list(APPEND QORV_APP_SOURCES Input.cpp InputSDL.cpp)
list(APPEND QORV_APP_LIBS SDL2::SDL2)
lantrix_add_test(app_input_test SOURCES Input_test.cpp InputSDL_test.cpp LIBS qorv_app)
