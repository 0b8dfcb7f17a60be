# SPDX-License-Identifier: MIT
# Run by cpack once a package is made (CPACK_POST_BUILD_SCRIPTS). The archive
# generator adds a .tar.gz's files in the order the file system lists them and
# with the ids of whoever built it, so two builds of one commit would differ; the
# .tar.gz is written anew with GNU tar, its entries sorted by name and owned by
# root, every time stamp SOURCE_DATE_EPOCH (the DEB and RPM generators sort on
# their own, and CPack gives their entries that time already).
if(NOT CPACK_GENERATOR STREQUAL "TGZ")
  return()
endif()
find_program(TAR tar REQUIRED)
find_program(GZIP gzip REQUIRED)
set(entry_time)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(entry_time --mtime=@$ENV{SOURCE_DATE_EPOCH})
endif()
cmake_path(GET CPACK_TEMPORARY_DIRECTORY FILENAME top_folder)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  execute_process(
    COMMAND ${TAR} --create --format=gnu --sort=name --owner=root:0 --group=root:0
      ${entry_time} --directory ${CPACK_TOPLEVEL_DIRECTORY} ${top_folder}
    COMMAND ${GZIP} -9n
    OUTPUT_FILE ${package}
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
