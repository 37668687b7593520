list(APPEND QORV_CORE_SOURCES Matrix.cpp Quat.cpp MathUtil.cpp Units.cpp)
lantrix_add_test(core_math_test
  SOURCES Vector_test.cpp Matrix_test.cpp Quat_test.cpp MathUtil_test.cpp Units_test.cpp
  LIBS qorv_core)
