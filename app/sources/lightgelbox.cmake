# The light panel's gel "Image" texture box, installed into the scene library by the
# program (the texture box sits above the scene model).
list(APPEND QORV_PROGRAM_SOURCES LightGelBox.cpp)
lantrix_add_test(app_light_gel_test SOURCES LightGelBox_test.cpp TextureBoxPanelTest.cpp LIBS qorv_lantrix qorv_platform_fake)
