# The install test (cmake -P): installs the component COMPONENT of the build BUILD under PREFIX
# and checks what a desktop user relies on: the bundle with its skin, Documentation/ beside it,
# the desktop entry launching the bundle's executable EXECUTABLE and naming the window's class
# WINDOW_CLASS, the icons and the link in bin/; and that a prefix which the install rules or a
# desktop entry cannot take is refused before anything is written.

set(failures)
find_program(validator desktop-file-validate)
if(NOT validator)
  list(APPEND failures "no desktop-file-validate to check the desktop entry (scripts/install-deps.sh --test)")
endif()
# desktop-file-validate has nothing to say on the entry: launchers skip an entry with errors, and
# menus list one with two main categories twice.
function(validate_entry entry)
  if(validator)
    execute_process(COMMAND "${validator}" "${entry}" RESULT_VARIABLE result OUTPUT_VARIABLE output
                    ERROR_VARIABLE output)
    if(NOT result EQUAL 0 OR NOT output STREQUAL "")
      set(failures ${failures} "desktop-file-validate: ${result} ${output}" PARENT_SCOPE)
    endif()
  endif()
endfunction()

# Installed with a relative prefix from PREFIX's parent folder, which it is taken from.
file(REMOVE_RECURSE "${PREFIX}")
get_filename_component(parent "${PREFIX}" DIRECTORY)
get_filename_component(relative "${PREFIX}" NAME)
file(MAKE_DIRECTORY "${parent}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --component "${COMPONENT}" --prefix "${relative}"
                WORKING_DIRECTORY "${parent}" RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(icons)
foreach(size 16 22 48 64 128 256)
  list(APPEND icons "${PREFIX}/share/icons/hicolor/${size}x${size}/apps/orvo-kessa-control-panel.png")
endforeach()
set(share "${PREFIX}/share/orvo-kessa-control-panel")
set(bundle "${share}/Orvo Kessa Control Panel.app")
set(executable "${bundle}/Contents/MacOS/${EXECUTABLE}")
foreach(file ${icons} "${bundle}/Contents/Info.plist" "${bundle}/Contents/Resources/cpl.png"
             "${bundle}/Contents/Resources/skin/stylesheets/DefaultStyles.txt"
             "${bundle}/Contents/Resources/skin/pictures/switch.png"
             "${bundle}/Contents/Resources/skin/fonts/DejaVuSans-Bold.ttf"
             "${bundle}/Contents/Resources/rsrc/TTFd/1" "${share}/Documentation/Kessa Control Panel.pdf"
             "${executable}")
  if(NOT EXISTS "${file}")
    list(APPEND failures "missing ${file}")
  endif()
endforeach()
# The udev rule's script runs from where it is installed, its template beside it.
set(script "${bundle}/Contents/Resources/install-udev-rule.sh")
execute_process(COMMAND "${script}" --print 0x1a2b OUTPUT_VARIABLE rule RESULT_VARIABLE result ERROR_VARIABLE error)
if(NOT result EQUAL 0 OR NOT rule MATCHES "ATTR\\{idVendor\\}==\"1a2b\"")
  list(APPEND failures "the installed ${script} does not print the rule: ${result} ${error}")
endif()
file(GLOB catalogues "${bundle}/Contents/Resources/*.lproj/*.mo")
if(NOT catalogues)
  list(APPEND failures "no catalogues in the bundle")
endif()

set(entry "${PREFIX}/share/applications/orvo-kessa-control-panel.desktop")
if(NOT EXISTS "${entry}")
  list(APPEND failures "no desktop entry")
else()
  file(STRINGS "${entry}" lines)
  # A literal % is written twice in Exec.
  string(REPLACE "%" "%%" execPath "${executable}")
  foreach(expected "[Desktop Entry]" "Type=Application" "Name=Kessa Control Panel"
                   "Icon=orvo-kessa-control-panel" "Categories=Settings;HardwareSettings;"
                   "StartupWMClass=${WINDOW_CLASS}" "Exec=\"${execPath}\"")
    list(FIND lines "${expected}" at)
    if(at EQUAL -1)
      list(APPEND failures "the desktop entry lacks ${expected}")
    endif()
  endforeach()
  validate_entry("${entry}")
endif()

set(link "${PREFIX}/bin/kessa-control-panel")
if(NOT IS_SYMLINK "${link}")
  list(APPEND failures "no link ${link}")
else()
  file(READ_SYMLINK "${link}" target)
  if(NOT target STREQUAL executable OR NOT EXISTS "${link}")
    list(APPEND failures "${link} points at ${target}")
  endif()
endif()

# With the prefix's bin/ on PATH the entry names the installed command, which launchers that look
# for the program before they undo %% find.
execute_process(COMMAND ${CMAKE_COMMAND} -E env "PATH=${PREFIX}/bin:$ENV{PATH}"
                        ${CMAKE_COMMAND} --install "${BUILD}" --component "${COMPONENT}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
file(STRINGS "${entry}" lines)
list(FIND lines "Exec=kessa-control-panel" at)
if(NOT result EQUAL 0 OR at EQUAL -1)
  list(APPEND failures "with ${PREFIX}/bin on PATH the desktop entry does not name the command: ${lines}")
endif()
validate_entry("${entry}")

# The installed copy's login item names the installed command (the prefix holds a %).
execute_process(COMMAND "${executable}" --gtest_filter=StartupManagerTest.AnInstalledCopyNamesItsCommand
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output MATCHES "\\[       OK \\]")
  list(APPEND failures "the installed copy's login item: ${result} ${output}")
endif()

# A prefix that the install rules or a desktop entry cannot take is refused, and nothing is
# written: CMake reads a backslash as a /, and an entry is UTF-8 text without control characters.
string(ASCII 9 tab)
string(ASCII 255 notUtf8)
set(refused "${PREFIX}-refused")
set(names "line\nbreak" "a${tab}tab" "back\\slash" "not${notUtf8}utf8")
set(reasons "line break" "control character" "backslash" "UTF-8") # each named in its refusal
foreach(case IN ZIP_LISTS names reasons)
  set(reason "${case_1}")
  file(REMOVE_RECURSE "${refused}")
  file(MAKE_DIRECTORY "${refused}")
  execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --component "${COMPONENT}"
                          --prefix "${refused}/${case_0}"
                  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE error)
  file(GLOB written LIST_DIRECTORIES true "${refused}/*")
  if(result EQUAL 0 OR written)
    list(APPEND failures "${reason}: the prefix was taken (${result}) or wrote ${written}")
  elseif(NOT error MATCHES "${reason}")
    list(APPEND failures "${reason}: the refusal does not say so: ${error}")
  endif()
endforeach()

# A prefix that is a file or lies below one is refused too, and the file is left as it is.
foreach(below "" "/below")
  file(REMOVE_RECURSE "${refused}")
  file(WRITE "${refused}/file" "mine")
  execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --component "${COMPONENT}"
                          --prefix "${refused}/file${below}"
                  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE error)
  file(READ "${refused}/file" kept)
  file(GLOB written LIST_DIRECTORIES true "${refused}/*")
  if(result EQUAL 0 OR NOT kept STREQUAL "mine" OR NOT written STREQUAL "${refused}/file")
    list(APPEND failures "a file at file${below}: the prefix was taken (${result}) or wrote ${written}")
  elseif(NOT error MATCHES "which is a file")
    list(APPEND failures "a file at file${below}: the refusal does not say so: ${error}")
  endif()
endforeach()

# scripts/install.sh refuses what CMake would take for another prefix, and a file, before it
# builds: run from a copy of it without the sources, a prefix that got past its checks would fail
# at the configure step instead.
set(scratch "${refused}/root")
file(COPY "${CMAKE_CURRENT_LIST_DIR}/../../scripts/install.sh" DESTINATION "${scratch}/scripts")
file(COPY "${CMAKE_CURRENT_LIST_DIR}/InstallPrefix.cmake" DESTINATION "${scratch}/controlpanel/install")
file(WRITE "${refused}/file" "mine")
set(prefixes "${refused}/kessa " " kessa" "${refused}/file" "${refused}/file/below")
set(reasons "blank" "blank" "which is a file" "which is a file")
foreach(case IN ZIP_LISTS prefixes reasons)
  execute_process(COMMAND bash "${scratch}/scripts/install.sh" --prefix "${case_0}"
                  WORKING_DIRECTORY "${refused}" RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE error)
  file(GLOB written LIST_DIRECTORIES true "${refused}/*" "${scratch}/*")
  list(SORT written)
  file(READ "${refused}/file" kept)
  set(expected "${refused}/file" "${refused}/root" "${scratch}/controlpanel" "${scratch}/scripts")
  if(NOT result EQUAL 2 OR NOT kept STREQUAL "mine" OR NOT written STREQUAL expected)
    list(APPEND failures "install.sh --prefix '${case_0}': taken (${result}) or wrote ${written}: ${error}")
  elseif(NOT error MATCHES "${case_1}")
    list(APPEND failures "install.sh --prefix '${case_0}': the refusal does not say so: ${error}")
  endif()
endforeach()
file(REMOVE_RECURSE "${refused}")

if(failures)
  string(REPLACE ";" "\n  " failures "${failures}")
  message(FATAL_ERROR "install under ${PREFIX}:\n  ${failures}")
endif()
