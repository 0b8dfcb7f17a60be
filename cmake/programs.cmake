# SPDX-License-Identifier: MIT
# The programs a user installs, each built the way its packages need it.
include(CheckLinkerFlag)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT QAX_SANITIZE)
  check_linker_flag(CXX -static QAX_CAN_LINK_STATICALLY)
  set(QAX_LINK_SHARED_LIBC_BUILDS ON)
else()
  set(QAX_LINK_SHARED_LIBC_BUILDS OFF)
endif()

# Adds the program `name` built from SOURCES and linked with LIBRARIES, and lists
# it in the global property QAX_PROGRAMS, which the install rules and the packages
# read.
#
# Loading the shared C++ runtime took most of a short run's time and half of each
# program's memory; linked in whole, a program starts faster than a small C
# program, so the program itself, the one the portable archive and `cmake
# --install` carry, is linked statically on Linux. A distribution's package must
# take the C library's security updates, so a second build of it,
# `<name>_shared_libc` in bin/shared-libc/, links the C library dynamically and
# only the C++ runtime in. The sanitizers need the shared runtimes, and Windows
# builds link statically anyway; there the program is the only build.
function(add_qax_program name)
  cmake_parse_arguments(PARSE_ARGV 1 program "" "" "SOURCES;LIBRARIES")
  # The browser build makes the page's module, which runs the programs' entries itself.
  if(EMSCRIPTEN)
    return()
  endif()
  add_executable(${name} ${program_SOURCES})
  target_link_libraries(${name} PRIVATE ${program_LIBRARIES})
  if(QAX_LINK_SHARED_LIBC_BUILDS)
    if(QAX_CAN_LINK_STATICALLY)
      target_link_options(${name} PRIVATE -static)
    endif()
    add_executable(${name}_shared_libc ${program_SOURCES})
    target_link_libraries(${name}_shared_libc PRIVATE ${program_LIBRARIES})
    # Symbols bound at start-up, so the relocations can be read-only from then on,
    # as distributions harden their programs.
    target_link_options(${name}_shared_libc PRIVATE -static-libstdc++ -static-libgcc -Wl,-z,relro,-z,now)
    set_target_properties(${name}_shared_libc PROPERTIES
      OUTPUT_NAME ${name}
      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/shared-libc)
  endif()
  set_property(GLOBAL APPEND PROPERTY QAX_PROGRAMS ${name})
endfunction()

# The build of `program` that Debian and RPM packages carry.
function(get_distribution_build program result)
  if(TARGET ${program}_shared_libc)
    set(${result} ${program}_shared_libc PARENT_SCOPE)
  else()
    set(${result} ${program} PARENT_SCOPE)
  endif()
endfunction()
