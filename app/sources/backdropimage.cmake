# The backdrop panel's "Image" texture box, installed into the scene library by the
# program (the texture box sits above the scene model).
list(APPEND QORV_PROGRAM_SOURCES BackdropImageBox.cpp)
lantrix_add_test(app_backdrop_image_test SOURCES BackdropImageBox_test.cpp TextureBoxPanelTest.cpp LIBS qorv_lantrix qorv_platform_fake)
