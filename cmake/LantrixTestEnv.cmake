# Read by CTest (not by CMake) before it runs any test: the environment every test
# process inherits, in CI's runs and developers' alike.
#
# The device tests run on lavapipe, which compiles each pipeline's shaders with LLVM.
# The suite builds thousands of pipelines to draw a few small images, so most of a
# device test's time went to LLVM's optimising code generator: "nopt" compiles at
# LLVM's lowest level, and the material pass tests take less than half as long
# (README, "Build time"). The pictures are the same; a test that needs the
# optimised path sets the variable itself, and so can a developer's shell.
if(NOT DEFINED ENV{GALLIVM_PERF})
  set(ENV{GALLIVM_PERF} "nopt")
endif()
