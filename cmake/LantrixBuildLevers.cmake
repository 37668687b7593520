# Levers on build time and build-tree size. A developer build keeps full debug
# information and compiles every source on its own; CI (scripts/test.sh) turns on
# what pays on a small machine. Figures: README, "Build time".

# LANTRIX_LINKER: auto (mold when installed, else the compiler's default), mold
# (fail when missing) or default. mold links the large test programs in a
# fraction of the time of ld.bfd and gives the same program, so auto is the default.
set(LANTRIX_LINKER auto CACHE STRING "Linker: auto (mold when found), mold or default")
set_property(CACHE LANTRIX_LINKER PROPERTY STRINGS auto mold default)
if(NOT LANTRIX_LINKER MATCHES "^(auto|mold|default)$")
  message(FATAL_ERROR "LANTRIX_LINKER must be auto, mold or default, not '${LANTRIX_LINKER}'")
endif()
if(NOT LANTRIX_LINKER STREQUAL "default")
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=mold" LANTRIX_HAVE_MOLD)
  if(LANTRIX_HAVE_MOLD)
    # Each loadable segment starts on its own page. Without it, mold 1.10 (Debian 12) can
    # start the read-only-after-relocation range at a thread-local section that follows
    # the code's last page, in a page nothing maps: the loader's mprotect then fails and
    # the program does not start ("cannot apply additional memory protection after
    # relocation"). It depends on the code's size, so any change could bring it back.
    add_link_options(-fuse-ld=mold -Wl,-z,separate-loadable-segments)
  elseif(LANTRIX_LINKER STREQUAL "mold")
    message(FATAL_ERROR "LANTRIX_LINKER=mold, but the compiler cannot link with mold (install it: scripts/install-deps.sh)")
  endif()
endif()

# LANTRIX_GCC_HEAP: g++ collects its own garbage only once its heap has grown fivefold
# since the last collection, and never below 1 GB. Collections are about a tenth of a
# compile's CPU time at these sizes, and a compile then needs about a fifth more memory
# (a test batch 640 MB instead of 530). On in every build, developers' and CI's alike.
option(LANTRIX_GCC_HEAP "Let g++ collect garbage less often (more memory, less CPU time)" ON)
if(LANTRIX_GCC_HEAP AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(--param=ggc-min-expand=400 --param=ggc-min-heapsize=1048576)
endif()

# LANTRIX_DEBUG_INFO: full (the build type's own, -g), lines (-g1: file, line and
# function names, enough for a backtrace and a failure's location, at a fraction
# of the size) or none (-g0). Placed after the build type's flags, so it wins.
set(LANTRIX_DEBUG_INFO full CACHE STRING "Debug information: full, lines (-g1) or none (-g0)")
set_property(CACHE LANTRIX_DEBUG_INFO PROPERTY STRINGS full lines none)
if(LANTRIX_DEBUG_INFO STREQUAL "lines")
  add_compile_options(-g1)
elseif(LANTRIX_DEBUG_INFO STREQUAL "none")
  add_compile_options(-g0)
elseif(NOT LANTRIX_DEBUG_INFO STREQUAL "full")
  message(FATAL_ERROR "LANTRIX_DEBUG_INFO must be full, lines or none, not '${LANTRIX_DEBUG_INFO}'")
endif()

# LANTRIX_TEST_DEBUG_INFO: the debug information of the test programs' own files (and
# their precompiled headers): empty keeps LANTRIX_DEBUG_INFO's, none compiles them with
# -g0, lines with -g1. A failed assertion names its file and line without it, and the
# functions keep their names in the symbol table; only a crash's backtrace loses the
# lines of the test files' own frames (the libraries keep theirs). At -O0 a test batch
# compiles in about 13 % less CPU time with -g0 than with -g1 (clang 14, December 29).
set(LANTRIX_TEST_DEBUG_INFO "" CACHE STRING "Debug information of the test files: empty (LANTRIX_DEBUG_INFO's), lines or none")
set_property(CACHE LANTRIX_TEST_DEBUG_INFO PROPERTY STRINGS "" lines none)
if(NOT LANTRIX_TEST_DEBUG_INFO MATCHES "^(lines|none)?$")
  message(FATAL_ERROR "LANTRIX_TEST_DEBUG_INFO must be empty, lines or none, not '${LANTRIX_TEST_DEBUG_INFO}'")
endif()
set(LANTRIX_TEST_DEBUG_FLAG "")
if(LANTRIX_TEST_DEBUG_INFO STREQUAL "none")
  set(LANTRIX_TEST_DEBUG_FLAG -g0)
elseif(LANTRIX_TEST_DEBUG_INFO STREQUAL "lines")
  set(LANTRIX_TEST_DEBUG_FLAG -g1)
endif()

# LANTRIX_TEST_OPTIMIZE: the optimisation level of the test programs' own files
# (cmake/LantrixTest.cmake) and of the benchmark program's (bench/CMakeLists.txt,
# which CI builds but does not run), for example 1 for -O1; empty keeps the build
# type's.
# Test files are mostly assertions and fixtures around the libraries, which keep
# their level: at -O1 a test file compiles in about two thirds of its -O2 time, at -O0
# (with a precompiled header made at -O0) in about two thirds of its -O1 time, and
# test files are most of the build's compile time (December 2026). At 0, the files
# whose own code computes references (LANTRIX_TEST_REFERENCE_SOURCES,
# cmake/LantrixTest.cmake) keep -O1: at -O0 they ran several times slower.
set(LANTRIX_TEST_OPTIMIZE "" CACHE STRING "Optimisation level of the test programs' own files (empty: the build type's)")
if(NOT LANTRIX_TEST_OPTIMIZE MATCHES "^([0-3gs]|fast)?$")
  message(FATAL_ERROR "LANTRIX_TEST_OPTIMIZE must be a level such as 0, 1, 2, 3, g or s, or empty, not '${LANTRIX_TEST_OPTIMIZE}'")
endif()

# LANTRIX_LIBRARY_OPTIMIZE: the optimisation level of every library, program and
# test file, for example 1 for -O1; empty keeps the build type's. Placed after the
# build type's flags, so it wins; LANTRIX_TEST_OPTIMIZE still sets the test files'
# own level. At -O1 the scene and renderer libraries compile in two thirds of their
# -O2 time and the whole suite runs about as long (README, "Build time"); CI uses it,
# benchmarks are measured without it.
set(LANTRIX_LIBRARY_OPTIMIZE "" CACHE STRING "Optimisation level of the libraries (empty: the build type's)")
if(NOT LANTRIX_LIBRARY_OPTIMIZE MATCHES "^([0-3gs]|fast)?$")
  message(FATAL_ERROR "LANTRIX_LIBRARY_OPTIMIZE must be a level such as 0, 1, 2, 3, g or s, or empty, not '${LANTRIX_LIBRARY_OPTIMIZE}'")
endif()
if(NOT LANTRIX_LIBRARY_OPTIMIZE STREQUAL "")
  add_compile_options(-O${LANTRIX_LIBRARY_OPTIMIZE})
endif()

# LANTRIX_PCH: every test file compiles with one precompiled GoogleTest header
# (cmake/LantrixTest.cmake), a fifth to a third less compile time for a test file,
# and every library file with one of the standard library headers
# (cmake/LantrixLibraryPch.cmake), about a sixth less for a library's batch.
# On in every build, so that a file builds the same way on a developer's
# machine as in CI (the few where g++ 12 then warns falsely compile without it, in
# every build too). ccache caches such compiles only when told that the header's
# macros and time stamps may be trusted.
option(LANTRIX_PCH "Compile the tests and libraries with precompiled headers" ON)
if(LANTRIX_PCH AND CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_SLOPPINESS=pch_defines,time_macros ${CCACHE_PROGRAM})
endif()

# LANTRIX_UNITY: every library and test program compiles its sources in batches of
# LANTRIX_UNITY_BATCH files, one translation unit each (CMAKE_UNITY_BUILD): the
# common headers are parsed once a batch instead of once a file. On in every
# build, so a file-local name two files of one folder share fails on a
# developer's machine as it does in CI. File-local helpers therefore carry names
# of their own file's subject. A file that cannot share a unit (a header whose
# macros would leak into the next file) sets SKIP_UNITY_BUILD_INCLUSION beside
# its library.
option(LANTRIX_UNITY "Compile each library and test program in batches of files (unity build)" ON)
set(LANTRIX_UNITY_BATCH 8 CACHE STRING "Source files per translation unit of the unity build")
if(NOT LANTRIX_UNITY_BATCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "LANTRIX_UNITY_BATCH must be a number of files (0: the whole target), not '${LANTRIX_UNITY_BATCH}'")
endif()
set(CMAKE_UNITY_BUILD ${LANTRIX_UNITY})
set(CMAKE_UNITY_BUILD_BATCH_SIZE ${LANTRIX_UNITY_BATCH})
