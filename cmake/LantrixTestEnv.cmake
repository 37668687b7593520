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

# Our own cache of compiled shader stages (HLSL to SPIR-V with its legalisation, about a
# fifth of a raster validation run's CPU time with the driver's cache warm) lives in the
# per-user folder, which is each test's own: one folder for the build tree, as for Mesa's
# cache. Entries are kept per build of each program (rux/src/shader/ShaderCompilerCache.h),
# so a rebuilt program never reads what an older build compiled.
if(NOT DEFINED ENV{LANTRIX_SHADER_CACHE_DIR} AND DEFINED LANTRIX_TEST_BUILD_DIR)
  set(ENV{LANTRIX_SHADER_CACHE_DIR} "${LANTRIX_TEST_BUILD_DIR}/shader-cache")
endif()

# The program's window runs check what it shows after each step, not how a raster
# viewport's anti-aliasing refines: after every change a viewport draws 128 or 256
# jittered frames, which on the CPU driver were most of a window run's time (one run:
# 72 CPU s with them, 23 without). The program caps them at one frame in tests
# (ViewportScene::setSampleCap); the device tests of the viewport and the renderers
# accumulate as the program does for users.
if(NOT DEFINED ENV{LANTRIX_VIEWPORT_SAMPLES})
  set(ENV{LANTRIX_VIEWPORT_SAMPLES} "1")
endif()
