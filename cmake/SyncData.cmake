# Places the repository's data/ beside the program and takes away the files an
# earlier copy placed that the tree no longer has: a shader deleted or moved in
# the tree must not stay behind and still be found at run time. Files that
# tools generate into the same folder were never copied, so they are left.
#   cmake -DSRC=<repo>/data -DDST=<app>/data -DMANIFEST=<file> -P SyncData.cmake
file(GLOB_RECURSE now RELATIVE "${SRC}" LIST_DIRECTORIES false "${SRC}/*")
if(EXISTS "${MANIFEST}")
  file(STRINGS "${MANIFEST}" before)
  list(REMOVE_ITEM before ${now})
  foreach(rel IN LISTS before)
    file(REMOVE "${DST}/${rel}")
    # Drop the folders the removal left empty, up to the data folder itself.
    get_filename_component(dir "${DST}/${rel}" DIRECTORY)
    while(NOT dir STREQUAL DST AND IS_DIRECTORY "${dir}")
      file(GLOB left "${dir}/*")
      if(left)
        break()
      endif()
      file(REMOVE_RECURSE "${dir}")
      get_filename_component(dir "${dir}" DIRECTORY)
    endwhile()
  endforeach()
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E copy_directory "${SRC}" "${DST}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "copying ${SRC} to ${DST} failed (${rc})")
endif()
list(JOIN now "\n" lines)
file(WRITE "${MANIFEST}" "${lines}\n")
