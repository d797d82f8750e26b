# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)
# Installs the build into a scratch prefix and checks that the program, its
# desktop entry and its icon land where a desktop's menu finds them.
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
             share/icons/hicolor/scalable/apps/com.lumivex.Config.svg
             share/metainfo/com.lumivex.Config.metainfo.xml)
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
file(STRINGS "${PREFIX}/share/applications/com.lumivex.Config.desktop" entry)
foreach(line "Type=Application" "Exec=lumivex-config" "Icon=com.lumivex.Config" "StartupNotify=true")
  if(NOT line IN_LIST entry)
    message(FATAL_ERROR "the desktop entry lacks ${line}")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
