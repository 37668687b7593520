# lantrix_add_test(<name> SOURCES <files...> [LIBS <libs...>] [PROGRAM <program>])
# Adds a group of GoogleTest cases and registers each case with CTest. The cases link
# into one test program per folder (<folder>_tests, e.g. scene_tests or
# render_post_tests), so the build links a few dozen programs instead of one per
# group; <name> is the group's object library, so target_sources, compile
# definitions and dependencies on it work as on a program of its own (a group with
# definitions or options of its own compiles on its own; the others of a folder and
# program compile together: lantrix_merge_test_groups).
# PROGRAM names another program for a group that changes the whole process for the
# cases beside it: a file registering services or hooks at start-up, or a global
# test environment (ImportServicesForTests.cpp, ViewportServicesForTests.cpp,
# MaterialEditorHooksTestSupport.cpp). A source named by several groups of one
# program is compiled once, in the first.
# CTest runs every case as its own process with HOME and XDG_DATA_HOME pointed at a
# private temporary folder, so no test touches the real per-user files: CTest gives
# the program's folder, and the test main (core/TestMain.cpp) makes a folder of its
# own below it for each process, so test cases run at once never share one.
function(lantrix_add_test name)
  if(NOT LANTRIX_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "PROGRAM" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_PROGRAM)
    file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
    string(REPLACE "/" "_" folder "${folder}")
    set(ARG_PROGRAM "${folder}_tests")
  endif()
  set(program ${ARG_PROGRAM})
  get_property(taken GLOBAL PROPERTY LANTRIX_TEST_SOURCES_${program})
  set(sources)
  foreach(source ${ARG_SOURCES})
    get_filename_component(path "${source}" ABSOLUTE)
    if(NOT path IN_LIST taken)
      list(APPEND sources "${source}")
      set_property(GLOBAL APPEND PROPERTY LANTRIX_TEST_SOURCES_${program} "${path}")
    endif()
  endforeach()
  add_library(${name} OBJECT ${sources})
  # Tests run in the program's own folder, where "data/..." resolves as it does for lantrix.
  add_dependencies(${name} lantrix_data)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS} GTest::gtest GTest::gmock)
  if(LANTRIX_TEST_DEBUG_FLAG)
    # After the build's -g level, so it wins; the precompiled headers have it too.
    target_compile_options(${name} PRIVATE ${LANTRIX_TEST_DEBUG_FLAG})
  endif()
  if(NOT LANTRIX_TEST_OPTIMIZE STREQUAL "")
    # Placed after the build type's flags, so it wins; the precompiled header has it too.
    target_compile_options(${name} PRIVATE -O${LANTRIX_TEST_OPTIMIZE})
    # At 0, the files of LANTRIX_TEST_REFERENCE_SOURCES move to a target of their own at
    # -O1 (lantrix_merge_test_groups).
  endif()
  set_property(GLOBAL PROPERTY LANTRIX_TEST_PROGRAM_OF_${name} ${program})
  # The folder's groups compile together once the folder has made its targets.
  get_property(folder_groups DIRECTORY PROPERTY LANTRIX_TEST_GROUPS)
  if(NOT folder_groups)
    cmake_language(DEFER CALL lantrix_merge_test_groups)
  endif()
  set_property(DIRECTORY APPEND PROPERTY LANTRIX_TEST_GROUPS ${name})
  if(LANTRIX_PCH)
    target_precompile_headers(${name} REUSE_FROM lantrix_test_pch)
    foreach(source ${sources})
      get_filename_component(path "${source}" ABSOLUTE)
      file(RELATIVE_PATH path "${PROJECT_SOURCE_DIR}" "${path}")
      if(path IN_LIST LANTRIX_PCH_SKIP)
        # Out of the unity batches too: a batch compiles with the header first. Only g++
        # warns so: with clang (CI's) the file keeps the header, and stays out of the
        # batches all the same, so both compilers batch the same files.
        set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
          set_source_files_properties(${source} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        endif()
      endif()
    endforeach()
  endif()
  if(NOT TARGET ${program})
    add_executable(${program})
    add_dependencies(${program} lantrix_data)
    target_link_libraries(${program} PRIVATE GTest::gtest lantrix_test_main GTest::gmock)
    set(home "${CMAKE_BINARY_DIR}/testhome/${program}")
    file(MAKE_DIRECTORY "${home}")
    gtest_discover_tests(${program}
      WORKING_DIRECTORY "${LANTRIX_APP_DIR}"
      # One entry only: discovered tests drop every ENVIRONMENT entry after the first.
      # The test main sets XDG_DATA_HOME, LANTRIX_TEST_HOME_BASE and LANTRIX_SOURCE_DIR.
      PROPERTIES ENVIRONMENT "HOME=${home}"
      DISCOVERY_TIMEOUT 60)
  endif()
  target_link_libraries(${program} PRIVATE ${name})
endfunction()

# lantrix_add_cgal_test(<name> SOURCES ... LIBS ...): a test checked against exact
# polyhedral geodesics from CGAL (libcgal-dev, header-only, with GMP and MPFR); tests
# only, and left out where CGAL is not installed.
function(lantrix_add_cgal_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  find_path(CGAL_SHORTEST_PATH_INCLUDE_DIR CGAL/Surface_mesh_shortest_path.h)
  find_library(GMP_LIBRARY gmp)
  find_library(MPFR_LIBRARY mpfr)
  if(CGAL_SHORTEST_PATH_INCLUDE_DIR AND GMP_LIBRARY AND MPFR_LIBRARY)
    lantrix_add_test(${name} SOURCES ${ARG_SOURCES} LIBS ${ARG_LIBS} ${MPFR_LIBRARY} ${GMP_LIBRARY})
  endif()
endfunction()

# lantrix_test_program(<variable> <name>): the test program that holds the group <name>
# of lantrix_add_test, for commands that run it.
function(lantrix_test_program variable name)
  get_property(program GLOBAL PROPERTY LANTRIX_TEST_PROGRAM_OF_${name})
  if(NOT program)
    message(FATAL_ERROR "lantrix_test_program: ${name} is no group of lantrix_add_test")
  endif()
  set(${variable} ${program} PARENT_SCOPE)
endfunction()

# Test files whose own code computes what the libraries are checked against (brute-force
# tracers and sorts, subdivision and geodesic oracles, per-pixel sums over traced
# pictures, source scans): they run several times slower at -O0, by up to 80 seconds a
# test (December 2026), so with LANTRIX_TEST_OPTIMIZE=0 they keep -O1.
set(LANTRIX_TEST_REFERENCE_SOURCES
  bake/engine/BakerIntersections_test.cpp
  effects/EffectPaintDevice_gpu_test.cpp
  effects/EffectPaintStrokeUndo_gpu_test.cpp
  effects/EffectPaintStroke_gpu_test.cpp
  geometry/subdivision/SubdivisionOracle_test.cpp
  material/subroutines/AllPasses_gpu_test.cpp
  paint/ToolPalette_test.cpp
  paint/sticker/StickerSolverCgal_test.cpp
  paint/surface/SurfaceTracerCgal_test.cpp
  render/final/FinalRender_gpu_test.cpp
  render/rtao/MeshAccelerationStructure_gpu_test.cpp
  render/rtao/SceneAccelerationStructure_gpu_test.cpp
  render/rtao/TracedOcclusion_gpu_test.cpp
  render/rtao/TransparentTrace_gpu_test.cpp
  render/trace/BVHBuilder_test.cpp
  render/trace/ParallelSort_test.cpp
  render/trace/TraceMesh_test.cpp
  rux/src/BackendPrivate_test.cpp
  scene/SceneRenderHybrid_gpu_test.cpp
  scene/SceneRenderRTAO_gpu_test.cpp
  scene/SceneRenderRT_gpu_test.cpp
  scene/SceneRenderRaster_test.cpp)

# Every test program's main (lantrix_test_main) is the core's: core/CMakeLists.txt.
if(LANTRIX_TESTS)
  find_package(GTest REQUIRED)
  # The GoogleTest headers, compiled once and reused by every test program
  # (LANTRIX_PCH, cmake/LantrixBuildLevers.cmake). The flags of a program that
  # reuses it must match this target's; -Winvalid-pch with -Werror tells when not.
  if(LANTRIX_PCH)
    # With the GoogleTest header first, g++ 12 inlines std::string copies in these
    # files differently and warns falsely (-Warray-bounds on the short-string
    # buffer): they compile without the precompiled header with g++. A new test file
    # that warns so in an optimised build (RelWithDebInfo) joins the list.
    set(LANTRIX_PCH_SKIP
      app/ProfilerReport_test.cpp
      app/WindowSystem_test.cpp
      core/SerializerWrite_test.cpp
      image/ui/TextureBoxDisplay_test.cpp
      io/ModelLoaderABC_test.cpp
      io/fbx/FBXAnimationImport_test.cpp
      io/fbx/FBXDocument_test.cpp
      material/Binder_test.cpp
      material/subroutines/Texture_gpu_test.cpp
      material/subroutines/Transmission_test.cpp
      scene/camera/CameraPostFile_test.cpp
      scene/EditorClipboardDisplay_test.cpp
      scene/SceneOutline_test.cpp)
    file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/lantrix_test_pch.cpp"
      CONTENT "// The precompiled GoogleTest headers' own target.\n")
    add_library(lantrix_test_pch STATIC "${CMAKE_BINARY_DIR}/lantrix_test_pch.cpp")
    target_link_libraries(lantrix_test_pch PRIVATE GTest::gtest GTest::gmock)
    target_precompile_headers(lantrix_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
    if(LANTRIX_TEST_DEBUG_FLAG)
      target_compile_options(lantrix_test_pch PRIVATE ${LANTRIX_TEST_DEBUG_FLAG})
    endif()
    if(NOT LANTRIX_TEST_OPTIMIZE STREQUAL "")
      target_compile_options(lantrix_test_pch PRIVATE -O${LANTRIX_TEST_OPTIMIZE})
    endif()
    if(LANTRIX_TEST_OPTIMIZE STREQUAL "0")
      # The same header at -O1 for the files that compute references.
      add_library(lantrix_test_pch_reference STATIC "${CMAKE_BINARY_DIR}/lantrix_test_pch.cpp")
      target_link_libraries(lantrix_test_pch_reference PRIVATE GTest::gtest GTest::gmock)
      target_precompile_headers(lantrix_test_pch_reference PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
      target_compile_options(lantrix_test_pch_reference PRIVATE ${LANTRIX_TEST_DEBUG_FLAG} -O1)
    endif()
  endif()
endif()

# lantrix_add_validation_run(<test name> <test target> [FAIL_ON_MESSAGES] [TIMEOUT <s>]
#                            [WORKING_DIRECTORY <dir>] [ARGS <arguments>...])
# Runs the cases of a lantrix_add_test group once more (all of them, unless ARGS
# narrows it) in one process under the Vulkan validation layer with
# synchronisation validation, in a per-user folder of its own. The group's program
# holds other groups too: --lantrix_test_sources (core/TestMain.cpp) keeps the run
# to the cases defined in the group's own source files. The run fails when the
# layer's messages reach the output, also those given while the device is released at
# the program's end (FAIL_ON_MESSAGES, which asked for this, is still accepted).
# SHARDS <n> splits the cases over n processes (GoogleTest's sharding: every n-th case
# each), named <name>_<i>of<n>: a group whose run takes minutes on two cores would
# otherwise end a CI pass late, or pass its time-out on a loaded machine.
function(lantrix_add_validation_run name target)
  if(NOT LANTRIX_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "FAIL_ON_MESSAGES" "TIMEOUT;WORKING_DIRECTORY;SHARDS" "ARGS" ${ARGN})
  # A validation run's first case compiles the group's pipelines under the layer on the
  # CPU driver: 70–80 s for the tracers' first shards on two cores at eight tests at once,
  # past 300 s on a machine loaded to seven runnable processes a core (December 30). The
  # time-out is there to end a hung run, not to time a slow one.
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  if(NOT ARG_WORKING_DIRECTORY)
    set(ARG_WORKING_DIRECTORY "${LANTRIX_APP_DIR}")
  endif()
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  lantrix_test_program(program ${target})
  foreach(shard RANGE 1 ${ARG_SHARDS})
    set(test ${name})
    set(sharding "")
    if(ARG_SHARDS GREATER 1)
      set(test ${name}_${shard}of${ARG_SHARDS})
      math(EXPR index "${shard} - 1")
      set(sharding ";GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${index}")
    endif()
    set(home "${CMAKE_BINARY_DIR}/testhome/${test}")
    file(MAKE_DIRECTORY "${home}")
    # The group's sources as they are once every folder has made its targets
    # (lantrix_merge_test_groups): a folder may add sources to the group after this call.
    add_test(NAME ${test}
      COMMAND ${program} "--lantrix_test_sources=$<JOIN:$<TARGET_PROPERTY:${target},LANTRIX_GROUP_SOURCES>,:>" ${ARG_ARGS}
      WORKING_DIRECTORY "${ARG_WORKING_DIRECTORY}")
    set_tests_properties(${test} PROPERTIES
      ENVIRONMENT "VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation;VK_LAYER_ENABLES=VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT;HOME=${home};XDG_DATA_HOME=${home}/.local/share;LANTRIX_TEST_HOME_BASE=${home};LANTRIX_SOURCE_DIR=${CMAKE_SOURCE_DIR}${sharding}"
      TIMEOUT ${ARG_TIMEOUT}
      # scripts/test.sh repeats no validation run in its race pass.
      LABELS validation
      FAIL_REGULAR_EXPRESSION "vulkan validation")
    # The shards of one run compile mostly the same pipelines (the group's device, sky,
    # post and tracer programs): run at once, each compiled them all on the CPU driver;
    # one after the other, the later finds them in the build's shader cache. The path
    # tracer's second shard took 82 s cold and 34 s after the first (79 and 49 CPU s,
    # December 30), and each shard keeps its own time-out.
    if(ARG_SHARDS GREATER 1)
      set_tests_properties(${test} PROPERTIES RESOURCE_LOCK ${name})
    endif()
  endforeach()
endfunction()

# Groups that keep a target of their own: with another group of their folder in one
# unit they would clash (render_passes_gpu_test: a constant of the same name as the hair
# tests'; texproject_gpu_test and texproject_ui_gpu_test: a namespace qorv::testing of
# other files hides GoogleTest's ::testing), and the platform folders' files include the
# X11 headers, whose macros (None, Bool, Status) reach the files after them. A rename
# would let them join.
set(LANTRIX_TEST_GROUPS_APART
  render_passes_gpu_test texproject_gpu_test texproject_ui_gpu_test)
set(LANTRIX_TEST_FOLDERS_APART platform/linux platform/linux/frames)

# lantrix_merge_test_groups(): called at the end of each folder that adds groups. Most groups
# of cases are one or two files, and each group is a target of its own, so each made a
# translation unit of its own: 169 of the 322 test units were a single file, which took
# 0.97 s on average against 0.43 s a file in a batch of eight (clang 14, CI's flags, a
# cold 2-core build, December 29), the rest being the headers both parse. So the groups
# of one folder that go into one program and compile alike (the same definitions,
# options and include folders of their own) compile as one target, in batches of
# LANTRIX_UNITY_BATCH files: the first group takes the others' files, libraries and
# dependencies, and the others keep their names, what they link and their files for the
# validation runs (LANTRIX_GROUP_SOURCES), with nothing of their own to compile. A group
# with definitions or options of its own (a reference file's path, a fixture folder)
# stays on its own. Test files of one folder therefore share units as a library's do:
# a file-local helper carries a name of its own file's subject.
function(lantrix_merge_test_groups)
  get_property(groups DIRECTORY PROPERTY LANTRIX_TEST_GROUPS)
  set(stub "${CMAKE_BINARY_DIR}/lantrix_merged_test_group.h")
  file(CONFIGURE OUTPUT "${stub}"
    CONTENT "// A group of test cases whose files compile with another group of its folder.\n")
  set(keys)
  foreach(group ${groups})
    get_target_property(folder ${group} SOURCE_DIR)
    get_target_property(sources ${group} SOURCES)
    set(absolute)
    foreach(source ${sources})
      get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${folder}")
      list(APPEND absolute "${path}")
    endforeach()
    set_property(TARGET ${group} PROPERTY LANTRIX_GROUP_SOURCES "${absolute}")
    get_property(program GLOBAL PROPERTY LANTRIX_TEST_PROGRAM_OF_${group})
    if(LANTRIX_TEST_OPTIMIZE STREQUAL "0")
      lantrix_move_reference_sources(${group} ${program} "${absolute}" absolute)
      if(absolute)
        set_property(TARGET ${group} PROPERTY SOURCES "${absolute}")
      endif()
    endif()
    if(NOT absolute)
      set_property(TARGET ${group} PROPERTY SOURCES "${stub}")
      set_property(TARGET ${group} PROPERTY LINKER_LANGUAGE CXX)
      continue()
    endif()
    file(RELATIVE_PATH relative_folder "${PROJECT_SOURCE_DIR}" "${folder}")
    if(NOT LANTRIX_UNITY OR group IN_LIST LANTRIX_TEST_GROUPS_APART OR
       relative_folder IN_LIST LANTRIX_TEST_FOLDERS_APART)
      continue()
    endif()
    set(key "${program}|${folder}")
    foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES COMPILE_FEATURES)
      get_target_property(value ${group} ${property})
      string(APPEND key "|${value}")
    endforeach()
    get_target_property(libraries ${group} LINK_LIBRARIES)
    # Linked from another folder: the names resolve there, so the group stays on its own.
    if(libraries MATCHES "::@" OR NOT folder STREQUAL CMAKE_CURRENT_SOURCE_DIR)
      continue()
    endif()
    string(MD5 key "${key}")
    if(NOT key IN_LIST keys)
      list(APPEND keys ${key})
      set(first_${key} ${group})
      continue()
    endif()
    set(first ${first_${key}})
    target_sources(${first} PRIVATE ${absolute})
    if(libraries)
      target_link_libraries(${first} PRIVATE ${libraries})
    endif()
    get_target_property(dependencies ${group} MANUALLY_ADDED_DEPENDENCIES)
    if(dependencies)
      add_dependencies(${first} ${dependencies})
    endif()
    # A target needs a source: a header compiles nothing.
    set_property(TARGET ${group} PROPERTY SOURCES "${stub}")
    set_property(TARGET ${group} PROPERTY LINKER_LANGUAGE CXX)
  endforeach()
endfunction()

# lantrix_move_reference_sources(<group> <program> <sources> <variable>): the files of
# <sources> that compute references (LANTRIX_TEST_REFERENCE_SOURCES) leave the -O0
# group for one target at -O1 of the folder and program, with the group's definitions,
# include folders, libraries and dependencies, and the precompiled header made at -O1
# (each used to compile on its own, parsing GoogleTest's headers again: about a second
# each); <variable> gets the files left.
function(lantrix_move_reference_sources group program sources variable)
  set(kept)
  set(references)
  foreach(path ${sources})
    file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${path}")
    if(relative IN_LIST LANTRIX_TEST_REFERENCE_SOURCES)
      list(APPEND references "${path}")
    else()
      list(APPEND kept "${path}")
    endif()
  endforeach()
  set(${variable} "${kept}" PARENT_SCOPE)
  if(NOT references)
    return()
  endif()
  set(key "${program}|${CMAKE_CURRENT_SOURCE_DIR}")
  foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES COMPILE_FEATURES LINK_LIBRARIES)
    get_target_property(value ${group} ${property})
    string(APPEND key "|${value}")
  endforeach()
  string(MD5 key "${key}")
  string(SUBSTRING ${key} 0 8 key)
  set(target ${program}_reference_${key})
  if(NOT TARGET ${target})
    add_library(${target} OBJECT)
    foreach(property COMPILE_DEFINITIONS INCLUDE_DIRECTORIES COMPILE_FEATURES LINK_LIBRARIES)
      get_target_property(value ${group} ${property})
      if(value)
        set_property(TARGET ${target} PROPERTY ${property} "${value}")
      endif()
    endforeach()
    get_target_property(options ${group} COMPILE_OPTIONS)
    list(TRANSFORM options REPLACE "^-O0$" "-O1")
    set_property(TARGET ${target} PROPERTY COMPILE_OPTIONS "${options}")
    get_target_property(dependencies ${group} MANUALLY_ADDED_DEPENDENCIES)
    if(dependencies)
      add_dependencies(${target} ${dependencies})
    endif()
    if(LANTRIX_PCH)
      target_precompile_headers(${target} REUSE_FROM lantrix_test_pch_reference)
    endif()
    target_link_libraries(${program} PRIVATE ${target})
  endif()
  target_sources(${target} PRIVATE ${references})
endfunction()
