list(APPEND QORV_CORE_SOURCES AffineD.cpp)
lantrix_add_test(core_affine_test SOURCES AffineD_test.cpp LIBS qorv_core)
