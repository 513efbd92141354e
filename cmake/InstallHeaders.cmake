# Run by cmake --install (and CPack): installs the library's public headers
# under <prefix>/<include dir>/knapsack-rs, in their folders. They are the
# headers of base/, core/ and run/ and cli/Arguments.h (what a search, a
# problem or a program of one's own includes) and every header of src/ they
# include in turn, found here from their #include lines so that the list
# follows the code; the engine's internals and kernels, which only its .cpp
# files include, are not installed.
# Set before: knapsack_source_dir (src/), knapsack_include_dir.

# An install script runs under no project's policies: this one's are 3.20's.
cmake_policy(PUSH)
cmake_policy(VERSION 3.20)

set(pending)
foreach(pattern base/*.h core/*.h run/*.h)
  file(GLOB found RELATIVE "${knapsack_source_dir}" "${knapsack_source_dir}/${pattern}")
  list(SORT found)
  list(APPEND pending ${found})
endforeach()
list(APPEND pending cli/Arguments.h)

set(installed)
while(pending)
  list(POP_FRONT pending header)
  if(header IN_LIST installed)
    continue()
  endif()
  if(NOT EXISTS "${knapsack_source_dir}/${header}")
    message(FATAL_ERROR "a public header includes ${header}, which is not in src/")
  endif()
  list(APPEND installed ${header})
  file(STRINGS "${knapsack_source_dir}/${header}" lines REGEX "^#include \"[^\"]+\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
    list(APPEND pending ${included})
  endforeach()
endwhile()

if(IS_ABSOLUTE "${knapsack_include_dir}")
  set(destination "${knapsack_include_dir}/knapsack-rs")
else()
  set(destination "${CMAKE_INSTALL_PREFIX}/${knapsack_include_dir}/knapsack-rs")
endif()
foreach(header IN LISTS installed)
  get_filename_component(folder "${header}" DIRECTORY)
  # file(INSTALL) puts DESTDIR before the destination and lists the file in
  # the install manifest, as install(FILES) does.
  file(INSTALL DESTINATION "${destination}/${folder}" TYPE FILE
       FILES "${knapsack_source_dir}/${header}")
endforeach()
cmake_policy(POP)
