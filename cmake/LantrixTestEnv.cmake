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

# Lavapipe keeps the machine code of the pipelines it compiles in Mesa's shader cache,
# which finds it by the shader and pipeline state and is made for many processes at
# once. Each test points HOME at a folder of its own, so by default every process
# started with an empty cache and compiled again what the processes before it had
# compiled: the same sky, post and material programs in hundreds of processes. One
# cache for the whole build folder compiles each pipeline once a build; a hit gives
# the same code as a compile. The variable in the caller's environment wins.
if(NOT DEFINED ENV{MESA_SHADER_CACHE_DIR} AND DEFINED LANTRIX_TEST_BUILD_DIR)
  set(ENV{MESA_SHADER_CACHE_DIR} "${LANTRIX_TEST_BUILD_DIR}/mesa-shader-cache")
endif()

# Lavapipe rasterises with a thread per core of the machine by default, whatever cores
# the process may use. The tests draw small images, several test processes run at
# once, and each draw then waits for threads that wait for a core: with one
# rasterising thread, the device tests take about a tenth less time on two cores and
# their validation runs about a quarter less (December 2026); with none (the queue's
# own thread draws) a little less still, but the program under a virtual X server then
# draws on one core and its end-to-end runs slow down by half. The pictures are the
# same. The caller's variable wins.
if(NOT DEFINED ENV{LP_NUM_THREADS})
  set(ENV{LP_NUM_THREADS} "1")
endif()
