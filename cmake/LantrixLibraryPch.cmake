# With LANTRIX_PCH, the libraries' files compile with one precompiled header too: the
# standard library headers nearly every unity batch of them includes. Parsing is about
# two fifths of a library batch's compile time, and the standard headers are most of
# it: six batches took 18 % less CPU time with them precompiled (December 2026). The
# header is built once with the flags every library compiles with; a library with
# flags of its own would fail -Winvalid-pch (an error with -Werror) and stays out.
# With the header first, g++ 12 inlines std::string copies in these files differently
# and warns falsely (-Warray-bounds on the short-string buffer): they compile on their
# own, without it, in every build. A new file that warns so joins the list.
set(LANTRIX_LIBRARY_PCH_SKIP
  render/final/RenderQueue.cpp)
if(LANTRIX_PCH)
  file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/lantrix_library_pch.cpp"
    CONTENT "// The precompiled standard library headers' own target.\n")
  add_library(lantrix_library_pch STATIC "${CMAKE_BINARY_DIR}/lantrix_library_pch.cpp")
  target_precompile_headers(lantrix_library_pch PRIVATE
    <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable> <cstdint> <cstdio>
    <cstdlib> <cstring> <deque> <filesystem> <fstream> <functional> <limits> <list> <map>
    <memory> <mutex> <optional> <set> <sstream> <string> <string_view> <thread> <tuple>
    <unordered_map> <unordered_set> <utility> <variant> <vector>)
endif()

# lantrix_use_library_pch(): every static library of the project (qorv_*) below the
# top folder reuses the header. Called once every folder has made its targets.
function(lantrix_use_library_pch)
  if(NOT LANTRIX_PCH)
    return()
  endif()
  set(folders "${PROJECT_SOURCE_DIR}")
  while(folders)
    list(POP_FRONT folders folder)
    get_property(subfolders DIRECTORY "${folder}" PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
    get_property(targets DIRECTORY "${folder}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "STATIC_LIBRARY" AND target MATCHES "^qorv_")
        target_precompile_headers(${target} REUSE_FROM lantrix_library_pch)
        get_target_property(sources ${target} SOURCES)
        foreach(source ${sources})
          get_filename_component(absolute "${source}" ABSOLUTE BASE_DIR "${folder}")
          file(RELATIVE_PATH path "${PROJECT_SOURCE_DIR}" "${absolute}")
          if(path IN_LIST LANTRIX_LIBRARY_PCH_SKIP)
            # Out of the unity batches too: a batch compiles with the header first.
            set_source_files_properties("${absolute}" DIRECTORY "${folder}"
              PROPERTIES SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
          endif()
        endforeach()
      endif()
    endforeach()
  endwhile()
endfunction()
