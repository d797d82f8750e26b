# SPDX-License-Identifier: MIT
# Reads the releases of debian/changelog, newest first, for the AppStream
# metainfo, which lists them again. Each release: its version, its date and
# its lines of change (the "  * " entries, continuation lines joined).
#
#   lumivex_read_releases(CHANGELOG_FILE OUT_PREFIX)
# sets OUT_PREFIX_VERSIONS (a list), and for each version V:
# OUT_PREFIX_DATE_V (YYYY-MM-DD) and OUT_PREFIX_ITEMS_V (a list of the
# entries' texts, each to be read through lumivex_release_text).
#
#   lumivex_release_text(ITEM OUT)
# sets OUT to the entry's text as written.

# A CMake list splits at ";" and keeps what stands between "[" and "]"
# together: in the lists these characters stand in for them.
string(ASCII 29 lumivex_list_semicolon)
string(ASCII 30 lumivex_list_open)
string(ASCII 31 lumivex_list_close)
function(lumivex_release_text item out)
  string(REPLACE "${lumivex_list_semicolon}" ";" item "${item}")
  string(REPLACE "${lumivex_list_open}" "[" item "${item}")
  string(REPLACE "${lumivex_list_close}" "]" item "${item}")
  set(${out} "${item}" PARENT_SCOPE)
endfunction()

function(lumivex_read_releases changelog prefix)
  # What is read here goes into configured files: an edit must configure again.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${changelog}")
  file(READ "${changelog}" text)
  string(REPLACE ";" "${lumivex_list_semicolon}" text "${text}")
  string(REPLACE "[" "${lumivex_list_open}" text "${text}")
  string(REPLACE "]" "${lumivex_list_close}" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  set(versions "")
  set(version "")
  set(item "")
  set(items "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[a-z0-9][a-z0-9.+-]* \\(([^)]+)\\) ")
      set(version "${CMAKE_MATCH_1}")
      list(APPEND versions "${version}")
    elseif(line MATCHES "^  \\* (.*)$")
      if(NOT item STREQUAL "")
        list(APPEND items "${item}")
      endif()
      set(item "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^    +(.*)$" AND NOT item STREQUAL "")
      string(APPEND item " ${CMAKE_MATCH_1}")
    elseif(line MATCHES "^ -- .*  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
      if(NOT item STREQUAL "")
        list(APPEND items "${item}")
      endif()
      set(day "${CMAKE_MATCH_1}")
      set(year "${CMAKE_MATCH_3}")
      list(FIND months "${CMAKE_MATCH_2}" month)
      math(EXPR month "${month} + 1")
      foreach(number IN ITEMS month day)
        string(LENGTH "${${number}}" digits)
        if(digits EQUAL 1)
          set(${number} "0${${number}}")
        endif()
      endforeach()
      set(${prefix}_DATE_${version} "${year}-${month}-${day}" PARENT_SCOPE)
      set(${prefix}_ITEMS_${version} "${items}" PARENT_SCOPE)
      set(item "")
      set(items "")
    endif()
  endforeach()
  set(${prefix}_VERSIONS "${versions}" PARENT_SCOPE)
endfunction()
