# Read by cpack (CPACK_PROJECT_CONFIG_FILE) for a cross build's .deb: the
# package's dependencies, from dpkg-shlibdeps run on the built programs with
# the target's libraries (CPACK_KNAPSACK_CROSS_SYSROOT). Debian's cross
# libraries are packages of the host (libc6-arm64-cross); their shlibs and
# symbols files name the target's packages as libc6:arm64 or as the cross
# package itself, which on the target are plain libc6, libgcc-s1 and so on.
# A dependency they leave without a version gets the cross package's
# upstream version, the library the programs were linked against.
if(NOT CPACK_GENERATOR STREQUAL "DEB" OR NOT CPACK_KNAPSACK_CROSS_SYSROOT)
  return()
endif()
file(STRINGS "${CPACK_KNAPSACK_PROGRAM_LIST}" programs)
set(work "${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/cross-shlibdeps")
file(MAKE_DIRECTORY "${work}/debian")
file(TOUCH "${work}/debian/control")
execute_process(
  COMMAND dpkg-shlibdeps -O "-l${CPACK_KNAPSACK_CROSS_SYSROOT}/lib" ${programs}
  WORKING_DIRECTORY "${work}" OUTPUT_VARIABLE found ERROR_VARIABLE errors
  RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0 OR NOT found MATCHES "^shlibs:Depends=(.+)$")
  message(FATAL_ERROR "dpkg-shlibdeps on the programs of the cross build failed: ${errors}")
endif()
string(REPLACE ", " ";" depends "${CMAKE_MATCH_1}")
set(result)
foreach(depend ${depends})
  if(NOT depend MATCHES "^([^ :(]+)(:[a-z0-9]+)?( \\(.*\\))?$")
    message(FATAL_ERROR "dpkg-shlibdeps gave a dependency not understood: ${depend}")
  endif()
  set(name "${CMAKE_MATCH_1}")
  set(version "${CMAKE_MATCH_3}")
  string(REGEX REPLACE "-${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}-cross$" "" name "${name}")
  if(NOT version)
    execute_process(
      COMMAND dpkg-query -W -f=\${Version} "${name}-${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}-cross"
      OUTPUT_VARIABLE cross_version RESULT_VARIABLE status)
    # 12.2.0-14cross1: the upstream version is before the Debian revision.
    if(status EQUAL 0 AND cross_version MATCHES "^([0-9.]+)")
      set(version " (>= ${CMAKE_MATCH_1})")
    endif()
  endif()
  list(APPEND result "${name}${version}")
endforeach()
list(JOIN result ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
message(STATUS "CPackDeb: the cross build's dependencies: ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
