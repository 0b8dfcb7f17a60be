# What `cmake --install` puts under the prefix, and the packages CPack makes of it.
# Only the three programs and their documentation are installed: tests, the sample
# writer and benchmarks stay in the build tree.
include(GNUInstallDirs)

if(WIN32)
  # A Windows user unpacks one folder and runs the programs from it.
  install(TARGETS QaxInfo QaxCheck QaxScan RUNTIME DESTINATION .)
  install(FILES README.md DESTINATION .)
else()
  install(TARGETS QaxInfo QaxCheck QaxScan RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES man/QaxInfo.1 man/QaxCheck.1 man/QaxScan.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # bash-completion loads a command's completion from a file named after the command.
  foreach(program QaxInfo QaxCheck QaxScan)
    install(FILES completion/qax-tools.bash
      DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
      RENAME ${program})
  endforeach()
endif()

set(CPACK_PACKAGE_NAME qax-tools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "QAX Tools developers")
set(CPACK_PACKAGE_CONTACT "QAX Tools developers <qax-tools@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "show and verify QAX disk archives")
set(CPACK_PACKAGE_DESCRIPTION [[
QaxInfo prints what the information header of a QAX disk archive says,
one item a line, and lists its track records. QaxCheck proves an archive
intact by the CRCs of its information header, of every track header and
of every track's packed data, and names the first fault in its exit status.
QaxScan checks a whole collection the same way in one run, one sorted
line per archive.]])
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB TGZ)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  # The run-time libraries the programs need are found by dpkg-shlibdeps (dpkg-dev).
  find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    message(STATUS "dpkg-shlibdeps not found: the Debian package will declare no dependencies")
  endif()
endif()

include(CPack)
