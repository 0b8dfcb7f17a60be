# SPDX-License-Identifier: MIT
# What `cmake --install` puts under the prefix, and the packages CPack makes of it.
# Only the programs listed by add_qax_program and their documentation are
# installed: tests, the sample writer and benchmarks stay in the build tree.
#
# Two install components hold the same tree with different builds of the programs:
#   portable      the programs as built (statically linked on Linux): what
#                 `cmake --install`, the .tar.gz and the Windows .zip carry
#   distribution  the programs that link the C library dynamically: what the
#                 Debian and RPM packages carry; installed only when asked for
include(GNUInstallDirs)
get_property(QAX_PROGRAM_LIST GLOBAL PROPERTY QAX_PROGRAMS)
set(QAX_PACKAGE_NAME qax-tools)
set(QAX_MAINTAINER "QAX Tools developers <qax-tools@example.invalid>")

if(WIN32)
  # A Windows user unpacks one folder and runs the programs from it. Windows has no
  # man: the manual pages come as HTML that groff makes from the same pages, without
  # the time of the making, so that two builds give the same bytes.
  find_program(GROFF groff REQUIRED)
  set(html_dir ${CMAKE_BINARY_DIR}/package-documents)
  file(MAKE_DIRECTORY ${html_dir})
  set(html_pages)
  foreach(program IN LISTS QAX_PROGRAM_LIST)
    set(page ${html_dir}/${program}.html)
    add_custom_command(OUTPUT ${page}
      COMMAND sh -c "\"$0\" -man -Thtml \"$1\" > \"$2.made\" && sed '/^<!-- CreationDate: /d' \"$2.made\" > \"$2\" && rm \"$2.made\""
        ${GROFF} ${PROJECT_SOURCE_DIR}/man/${program}.1 ${page}
      DEPENDS ${PROJECT_SOURCE_DIR}/man/${program}.1
      VERBATIM)
    list(APPEND html_pages ${page})
  endforeach()
  add_custom_target(package_documents ALL DEPENDS ${html_pages})
  install(TARGETS ${QAX_PROGRAM_LIST} RUNTIME DESTINATION . COMPONENT portable)
  install(FILES README.md LICENSE ${html_pages} DESTINATION . COMPONENT portable)
else()
  # Manual pages compressed as Debian policy asks (gzip -9n: no name, no time, so
  # the same page gives the same bytes), the licence in the machine-readable
  # copyright format, and CHANGELOG.md as a Debian changelog, compressed alike.
  find_program(GZIP gzip REQUIRED)
  set(documents_dir ${CMAKE_BINARY_DIR}/package-documents)
  file(MAKE_DIRECTORY ${documents_dir})
  set(compressed_pages)
  foreach(program IN LISTS QAX_PROGRAM_LIST)
    set(page ${documents_dir}/${program}.1.gz)
    add_custom_command(OUTPUT ${page}
      COMMAND ${GZIP} -9n -c ${PROJECT_SOURCE_DIR}/man/${program}.1 > ${page}
      DEPENDS ${PROJECT_SOURCE_DIR}/man/${program}.1
      VERBATIM)
    list(APPEND compressed_pages ${page})
  endforeach()
  add_custom_command(
    OUTPUT ${documents_dir}/copyright ${documents_dir}/changelog.gz ${documents_dir}/rpm-changelog
    COMMAND ${CMAKE_COMMAND}
      -DLICENSE_FILE=${PROJECT_SOURCE_DIR}/LICENSE
      -DCHANGELOG_FILE=${PROJECT_SOURCE_DIR}/CHANGELOG.md
      -DPACKAGE=${QAX_PACKAGE_NAME}
      -DVERSION=${PROJECT_VERSION}
      -DMAINTAINER=${QAX_MAINTAINER}
      -DOUTPUT_DIR=${documents_dir}
      -P ${CMAKE_CURRENT_LIST_DIR}/package_documents.cmake
    COMMAND ${GZIP} -9n -f ${documents_dir}/changelog
    DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
      ${CMAKE_CURRENT_LIST_DIR}/package_documents.cmake
    VERBATIM)
  add_custom_target(package_documents ALL DEPENDS
    ${compressed_pages} ${documents_dir}/copyright ${documents_dir}/changelog.gz ${documents_dir}/rpm-changelog)

  foreach(component portable distribution)
    set(only_when_asked)
    set(builds ${QAX_PROGRAM_LIST})
    if(component STREQUAL distribution)
      set(only_when_asked EXCLUDE_FROM_ALL)
      set(builds)
      foreach(program IN LISTS QAX_PROGRAM_LIST)
        get_distribution_build(${program} build)
        list(APPEND builds ${build})
      endforeach()
    endif()
    install(TARGETS ${builds} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
      COMPONENT ${component} ${only_when_asked})
    install(FILES ${compressed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
      COMPONENT ${component} ${only_when_asked})
    install(FILES ${documents_dir}/copyright ${documents_dir}/changelog.gz
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${QAX_PACKAGE_NAME}
      COMPONENT ${component} ${only_when_asked})
    # bash-completion loads a command's completion from a file named after the command.
    foreach(program IN LISTS QAX_PROGRAM_LIST)
      install(FILES completion/qax-tools.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME ${program}
        COMPONENT ${component} ${only_when_asked})
    endforeach()
  endforeach()
endif()

# Every build of the programs and the documents the packages carry.
add_custom_target(packaged_programs)
foreach(program IN LISTS QAX_PROGRAM_LIST)
  get_distribution_build(${program} build)
  add_dependencies(packaged_programs ${program} ${build})
endforeach()
if(TARGET package_documents)
  add_dependencies(packaged_programs package_documents)
endif()

set(CPACK_PACKAGE_NAME ${QAX_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "QAX Tools developers")
set(CPACK_PACKAGE_CONTACT ${QAX_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "show and verify QAX disk archives")
set(CPACK_PACKAGE_DESCRIPTION [[
QaxInfo prints what the information header of a QAX disk archive says,
one item a line, and lists its track records. QaxCheck proves an archive
intact by the CRCs of its information header, of every track header and
of every track's packed data, and names the first fault in its exit status.
QaxScan checks a whole collection the same way in one run, one sorted
line per archive.]])
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# The Debian package of a cross build names the target's libraries without their
# architecture (see package_settings.cmake.in).
if(CMAKE_CROSSCOMPILING AND NOT WIN32)
  set(QAX_TARGET_SHLIBDEPS "${CMAKE_CURRENT_LIST_DIR}/dpkg-shlibdeps-for-target;${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}")
endif()
# Per generator: which component a package carries, and the commit's time for
# every time stamp in it; then the staged files' modes and times; then the
# .tar.gz in a fixed order.
find_package(Git QUIET)
# The files of the programs the Debian and RPM packages carry, which the Debian
# package's dependency is read from when dpkg-shlibdeps is not installed.
set(QAX_DISTRIBUTION_PROGRAM_FILES)
foreach(program IN LISTS QAX_PROGRAM_LIST)
  get_distribution_build(${program} build)
  list(APPEND QAX_DISTRIBUTION_PROGRAM_FILES "$<TARGET_FILE:${build}>")
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/package_settings.cmake.in
  ${CMAKE_BINARY_DIR}/package_settings.configured.cmake @ONLY)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/package_settings.cmake
  INPUT ${CMAKE_BINARY_DIR}/package_settings.configured.cmake)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/package_settings.cmake)
# Both scripts run find, touch, tar and gzip.
if(CMAKE_HOST_UNIX)
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/staged_files.cmake)
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/sorted_tarball.cmake)
endif()

if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB TGZ)
  find_program(RPMBUILD rpmbuild)
  if(RPMBUILD)
    list(APPEND CPACK_GENERATOR RPM)
  else()
    message(STATUS "rpmbuild not found (Debian package rpm): cpack makes no RPM package")
  endif()

  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  # The run-time libraries the programs need are found by dpkg-shlibdeps (dpkg-dev),
  # which cpack runs on the files that `file` calls executables; without either,
  # package_settings.cmake.in declares the C library itself.
  find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
  find_program(FILE_COMMAND file)
  if(DPKG_SHLIBDEPS AND FILE_COMMAND)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
    message(STATUS "dpkg-shlibdeps or file not found (Debian packages dpkg-dev, file): the Debian package depends on the C library version that the programs' symbols name")
  endif()

  set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
  set(CPACK_RPM_PACKAGE_LICENSE MIT)
  set(CPACK_RPM_PACKAGE_GROUP "Applications/Archiving")
  set(CPACK_RPM_CHANGELOG_FILE ${CMAKE_BINARY_DIR}/package-documents/rpm-changelog)
  # These directories belong to the system; the package owns only what it adds.
  set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/${CMAKE_INSTALL_MANDIR}
    /usr/${CMAKE_INSTALL_MANDIR}/man1
    /usr/${CMAKE_INSTALL_DATADIR}/bash-completion
    /usr/${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  # The build time and host rpmbuild records come from the commit, not the build;
  # the files it strips after staging get the commit's time again.
  set(CPACK_RPM_SPEC_MORE_DEFINE [[
%define use_source_date_epoch_as_buildtime 1
%define clamp_mtime_to_source_date_epoch 1
%define _buildhost reproducible
%define _build_id_links none]])
endif()

include(CPack)
