list(APPEND QORV_CORE_SOURCES Random.cpp Sobol.cpp)
lantrix_add_test(core_random_test SOURCES Random_test.cpp Sobol_test.cpp LIBS qorv_core)
