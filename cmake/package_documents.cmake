# SPDX-License-Identifier: MIT
# Writes the documents a distribution's package carries, from the licence and the
# users' changelog in the repository:
#   copyright       the licence in the machine-readable Debian copyright format
#   changelog       CHANGELOG.md as a Debian changelog
#   rpm-changelog   CHANGELOG.md as the %changelog section of an RPM package
#
#   cmake -DLICENSE_FILE=... -DCHANGELOG_FILE=... -DPACKAGE=... -DVERSION=...
#         -DMAINTAINER=... -DOUTPUT_DIR=... -P package_documents.cmake
#
# CHANGELOG.md holds, newest first, a heading "## VERSION (YYYY-MM-DD)" for each
# version and under it one "- " item a change, continued on lines indented by
# two blanks; anything else is for its readers only.

# --- copyright ---------------------------------------------------------------
file(STRINGS ${LICENSE_FILE} licence_lines)
set(copyright_holder "")
set(licence_text "")
foreach(line IN LISTS licence_lines)
  if(copyright_holder STREQUAL "")
    if(line MATCHES "^Copyright \\(c\\) (.+)$")
      set(copyright_holder "${CMAKE_MATCH_1}")
    endif()
  elseif(line STREQUAL "")
    # A blank line inside a field is written as a lone full stop.
    if(NOT licence_text STREQUAL "")
      string(APPEND licence_text " .\n")
    endif()
  else()
    string(APPEND licence_text " ${line}\n")
  endif()
endforeach()
if(copyright_holder STREQUAL "" OR licence_text STREQUAL "")
  message(FATAL_ERROR "${LICENSE_FILE}: no line \"Copyright (c) ...\" followed by the licence text")
endif()
# Debian's name for the MIT licence text.
file(WRITE ${OUTPUT_DIR}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PACKAGE}
Upstream-Contact: ${MAINTAINER}

Files: *
Copyright: ${copyright_holder}
License: Expat
${licence_text}")

# --- changelogs ----------------------------------------------------------------
set(weekdays Thu Fri Sat Sun Mon Tue Wed)
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)

# Sets `weekday` and `month_name` for the date year-month-day of the proleptic
# Gregorian calendar, counting days from 1970-01-01, a Thursday.
function(name_date year month day)
  math(EXPR month_index "${month} - 1")
  list(GET months ${month_index} name)
  set(month_name ${name} PARENT_SCOPE)
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR month "${month} + 9")
  else()
    math(EXPR month "${month} - 3")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400")
  math(EXPR day_of_year "(153 * ${month} + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
  math(EXPR weekday_index "${days} % 7")
  list(GET weekdays ${weekday_index} name)
  set(weekday ${name} PARENT_SCOPE)
endfunction()

set(debian "")
set(rpm "")
set(newest_version "")
set(in_version OFF)
# Closes the entry of the version read last.
macro(end_version)
  if(in_version)
    string(APPEND debian "\n -- ${MAINTAINER}  ${debian_date}\n")
    string(APPEND rpm "\n")
  endif()
endmacro()

file(STRINGS ${CHANGELOG_FILE} changelog_lines)
foreach(line IN LISTS changelog_lines)
  string(REPLACE "`" "" line "${line}")
  if(line MATCHES "^## ([0-9][0-9.]*) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)$")
    end_version()
    set(version ${CMAKE_MATCH_1})
    set(year ${CMAKE_MATCH_2})
    set(padded_day ${CMAKE_MATCH_4})
    # Without its leading zero, since the day of an RPM changelog has none.
    string(REGEX REPLACE "^0" "" month "${CMAKE_MATCH_3}")
    string(REGEX REPLACE "^0" "" day "${padded_day}")
    name_date(${year} ${month} ${day})
    if(newest_version STREQUAL "")
      set(newest_version ${version})
    endif()
    set(in_version ON)
    set(debian_date "${weekday}, ${padded_day} ${month_name} ${year} 00:00:00 +0000")
    string(APPEND debian "${PACKAGE} (${version}) unstable; urgency=medium\n\n")
    string(APPEND rpm "* ${weekday} ${month_name} ${day} ${year} ${MAINTAINER} - ${version}\n")
  elseif(in_version AND line MATCHES "^- (.*)$")
    string(APPEND debian "  * ${CMAKE_MATCH_1}\n")
    string(APPEND rpm "- ${CMAKE_MATCH_1}\n")
  elseif(in_version AND line MATCHES "^  ( *[^ ].*)$")
    string(APPEND debian "    ${CMAKE_MATCH_1}\n")
    string(APPEND rpm "  ${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^## ")
    message(FATAL_ERROR "${CHANGELOG_FILE}: a version heading is \"## VERSION (YYYY-MM-DD)\", not \"${line}\"")
  endif()
endforeach()
end_version()

if(NOT newest_version STREQUAL VERSION)
  message(FATAL_ERROR "${CHANGELOG_FILE}: the newest version is '${newest_version}', but the project's is ${VERSION}")
endif()
file(WRITE ${OUTPUT_DIR}/changelog "${debian}")
file(WRITE ${OUTPUT_DIR}/rpm-changelog "${rpm}")
