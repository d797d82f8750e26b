# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)
# Installs the build into a scratch prefix and checks that the program, its
# desktop entry, its icons and its metainfo land where a desktop's menu and a
# software centre find them, and that the entry and the metainfo name the
# product alike, in English and in German.
#   cmake -DBUILD_DIR=... -DPREFIX=... -P install_test.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}" --component window
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(path bin/lumivex-config
             share/lumivex-config/translations/lumivex-config_de.qm
             share/applications/com.lumivex.Config.desktop
             share/metainfo/com.lumivex.Config.metainfo.xml)
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()

# Icons: the drawing, its bitmaps in the sizes desktops ask for, the symbolic
# variant, and nothing else under hicolor.
set(icon_sizes 16 24 32 48 64 128 256)
set(expected_icons scalable/apps/com.lumivex.Config.svg symbolic/apps/com.lumivex.Config-symbolic.svg)
foreach(size IN LISTS icon_sizes)
  list(APPEND expected_icons ${size}x${size}/apps/com.lumivex.Config.png)
endforeach()
file(GLOB_RECURSE installed_icons RELATIVE "${PREFIX}/share/icons/hicolor" "${PREFIX}/share/icons/hicolor/*")
list(SORT installed_icons)
list(SORT expected_icons)
if(NOT installed_icons STREQUAL expected_icons)
  message(FATAL_ERROR "icons installed: ${installed_icons}\nexpected: ${expected_icons}")
endif()

# A PNG starts with its signature and the IHDR chunk: length, "IHDR", then
# width and height as 32-bit big-endian numbers.
foreach(size IN LISTS icon_sizes)
  set(png "${PREFIX}/share/icons/hicolor/${size}x${size}/apps/com.lumivex.Config.png")
  file(READ "${png}" header LIMIT 24 HEX)
  string(SUBSTRING "${header}" 0 16 signature)
  string(SUBSTRING "${header}" 24 8 chunk)
  if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT chunk STREQUAL "49484452")
    message(FATAL_ERROR "not a PNG: ${png} (starts ${header})")
  endif()
  string(SUBSTRING "${header}" 32 8 width)
  string(SUBSTRING "${header}" 40 8 height)
  math(EXPR width "0x${width}")
  math(EXPR height "0x${height}")
  if(NOT width EQUAL size OR NOT height EQUAL size)
    message(FATAL_ERROR "${png} is ${width}x${height}, not ${size}x${size}")
  endif()
endforeach()

# A symbolic icon is drawn in one grey that the desktop replaces with the
# theme's colour: no other colour, no gradient.
file(READ "${PREFIX}/share/icons/hicolor/symbolic/apps/com.lumivex.Config-symbolic.svg" symbolic)
string(REGEX MATCHALL "#[0-9A-Fa-f]+|url\\(|rgb\\(" colours "${symbolic}")
list(REMOVE_DUPLICATES colours)
if(NOT colours STREQUAL "#bebebe")
  message(FATAL_ERROR "the symbolic icon is not drawn in #bebebe alone: ${colours}")
endif()

file(STRINGS "${PREFIX}/share/applications/com.lumivex.Config.desktop" entry)
foreach(line "Type=Application" "Exec=lumivex-config" "Icon=com.lumivex.Config" "StartupNotify=true")
  if(NOT line IN_LIST entry)
    message(FATAL_ERROR "the desktop entry lacks ${line}")
  endif()
endforeach()

# The desktop entry's value of a key (Keywords come as a list).
file(READ "${PREFIX}/share/applications/com.lumivex.Config.desktop" desktop)
function(desktop_value key out)
  string(REPLACE "[" "\\[" pattern "${key}")
  string(REPLACE "]" "\\]" pattern "${pattern}")
  if(NOT desktop MATCHES "\n${pattern}=([^\n]+)")
    message(FATAL_ERROR "the desktop entry has no ${key}")
  endif()
  set(value "${CMAKE_MATCH_1}")
  list(REMOVE_ITEM value "")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# The metainfo's texts of one element in one language ("" for the untranslated).
file(READ "${PREFIX}/share/metainfo/com.lumivex.Config.metainfo.xml" metainfo)
function(metainfo_values element lang out)
  set(attributes "")
  if(NOT lang STREQUAL "")
    set(attributes " xml:lang=\"${lang}\"")
  endif()
  string(REGEX MATCHALL "<${element}${attributes}>[^<]*</${element}>" tags "${metainfo}")
  set(values "")
  foreach(tag IN LISTS tags)
    string(REGEX REPLACE "^<[^>]*>([^<]*)</[^>]*>$" "\\1" value "${tag}")
    list(APPEND values "${value}")
  endforeach()
  if(values STREQUAL "")
    message(FATAL_ERROR "the metainfo has no <${element}${attributes}>")
  endif()
  list(SORT values)
  set(${out} "${values}" PARENT_SCOPE)
endfunction()

# The product's name as people read it is the project's description; the menu
# and the software centre show the same name, summary and keywords.
file(STRINGS "${BUILD_DIR}/CMakeCache.txt" description REGEX "^CMAKE_PROJECT_DESCRIPTION:")
string(REGEX REPLACE "^[^=]*=" "" description "${description}")
desktop_value(Name name)
if(NOT name STREQUAL description)
  message(FATAL_ERROR "the desktop entry's Name is '${name}', the product is '${description}'")
endif()
foreach(lang "" de)
  set(suffix "")
  if(NOT lang STREQUAL "")
    set(suffix "[${lang}]")
  endif()
  foreach(pair "Name:name" "Comment:summary" "Keywords:keyword")
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 key)
    list(GET pair 1 element)
    desktop_value("${key}${suffix}" entry_value)
    metainfo_values(${element} "${lang}" metainfo_value)
    list(SORT entry_value)
    if(NOT entry_value STREQUAL metainfo_value)
      message(FATAL_ERROR "${key}${suffix} is '${entry_value}', the metainfo's ${element} '${metainfo_value}'")
    endif()
  endforeach()
endforeach()
desktop_value("Name[de]" german_name)
desktop_value("GenericName[de]" german_generic_name)
if(german_name STREQUAL name)
  message(FATAL_ERROR "the German Name is the English one")
endif()
file(REMOVE_RECURSE "${PREFIX}")
