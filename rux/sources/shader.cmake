# Shader path: parameter lists, stage codes and programs, the preamble, the HLSL to
# SPIR-V compiler with its fix-up pass, reflection, the compiler cache, background
# compile jobs and shader source resources.
find_package(glslang CONFIG REQUIRED)
find_package(SPIRV-Tools CONFIG REQUIRED)

list(APPEND QORV_RUX_SOURCES
  src/ShaderParam.cpp src/ShaderCode.cpp src/Shader.cpp src/ShaderPreamble.cpp
  src/shader/SpirvModule.cpp src/shader/SpirvPostPass.cpp src/shader/SpirvReflect.cpp
  src/shader/ShaderCompiler.cpp src/shader/ShaderCompilerCache.cpp src/shader/ShaderCompileJob.cpp
  src/ShaderResource.cpp src/ShaderDebugger.cpp src/shader/ShaderRequestLog.cpp)
# Shader piles: compiled define combinations of one shader source.
list(APPEND QORV_RUX_SOURCES src/ShaderPile.cpp)
list(APPEND QORV_RUX_LIBS
  glslang::glslang glslang::SPIRV glslang::HLSL glslang::glslang-default-resource-limits SPIRV-Tools-static)
# The front end's HLSL interface is compiled in only with this define. The front end is
# built without run-time type information, which the sanitizer's vptr check needs.
set_source_files_properties(src/shader/ShaderCompiler.cpp PROPERTIES COMPILE_DEFINITIONS ENABLE_HLSL)
if(LANTRIX_SANITIZE)
  set_source_files_properties(src/shader/ShaderCompiler.cpp PROPERTIES COMPILE_OPTIONS -fno-sanitize=vptr)
endif()

lantrix_add_test(rux_shader_test
  SOURCES src/ShaderParam_test.cpp src/ShaderPreamble_test.cpp src/Shader_test.cpp
          src/shader/ShaderCompiler_test.cpp
  LIBS qorv_rux)
lantrix_add_test(rux_shader_cache_test
  SOURCES src/shader/ShaderCompilerCache_test.cpp
  LIBS qorv_rux)
lantrix_add_test(rux_shader_resource_test
  SOURCES src/ShaderResource_test.cpp src/shader/ShaderRequestLog_test.cpp
  LIBS qorv_rux)
lantrix_add_test(rux_shader_gpu_test
  SOURCES src/ShaderGpu_test.cpp src/ShaderDebugger_test.cpp src/DepthTextureGpu_test.cpp src/ShaderPile_gpu_test.cpp
  LIBS qorv_rux)
# Compiles every shader of data/shader/ in its own process, so a compiler crash fails a
# test instead of a session.
lantrix_add_test(rux_shader_set_test
  SOURCES src/shader/ShaderSet_test.cpp
  LIBS qorv_rux)
if(LANTRIX_TESTS)
  # The same GPU tests under the validation layers with synchronisation checks.
  lantrix_add_validation_run(rux_shader_gpu_validation rux_shader_gpu_test TIMEOUT 600)
endif()
