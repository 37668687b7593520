# The shadow catcher panel's map texture boxes, installed into the scene library by
# the program (the texture box sits above the scene model).
list(APPEND QORV_PROGRAM_SOURCES ShadowCatcherBoxes.cpp)
lantrix_add_test(app_shadow_catcher_boxes_test SOURCES ShadowCatcherBoxes_test.cpp TextureBoxPanelTest.cpp LIBS qorv_lantrix qorv_platform_fake)
