# Application bundles in the macOS layout, which the libraries find themselves through:
#
#   <OUTPUT_DIRECTORY>/<Name>.app/Contents/Info.plist       XML property list
#   <OUTPUT_DIRECTORY>/<Name>.app/Contents/PkgInfo          "APPL" and the signature
#   <OUTPUT_DIRECTORY>/<Name>.app/Contents/MacOS/<executable>
#   <OUTPUT_DIRECTORY>/<Name>.app/Contents/MacOS/defaults   the platform layer's preferences tool
#   <OUTPUT_DIRECTORY>/<Name>.app/Contents/Resources/       RESOURCES files
#   <OUTPUT_DIRECTORY>/<Name>.app/Contents/Resources/rsrc/<KIND>/<number>[.<name>]   the resource map
#   <OUTPUT_DIRECTORY>/Documentation/                       DOCUMENTATION files (the manuals)
#
# orvo_add_bundle(<target> NAME <Name> IDENTIFIER <id>
#                 [VERSION <short version>]    CFBundleShortVersionString; the project's version
#                 [BUILD_VERSION <version>]    CFBundleVersion; VERSION
#                 [SIGNATURE <four chars>]     CFBundleSignature; "????"
#                 [ICON_FILE <file name>]      CFBundleIconFile, a picture of the resources (the X11
#                                              back-end shows it in the task list); none by default
#                 [OUTPUT_DIRECTORY <dir>]     where <Name>.app and Documentation/ go; the current binary dir
#                 [RESOURCES <file>...]        copied into Contents/Resources/ under their names
#                 [RESOURCE_FILES <path>=<file>...]   copied into Contents/Resources/<path>, a relative
#                                              path that may name sub-folders (skin/pictures/a.png)
#                 [RESOURCE_MAP <KIND>/<number>[.<name>]=<file>...]   entries of the resource map
#                 [DOCUMENTATION <file>...]
#                 [COPY])                      keep the executable where it is built and copy it into
#                                              the bundle after each build (for test executables)
#
# The resource map always holds the default font of the widget library, resource "TTFd" number 1
# (ORVO_DEFAULT_FONT), unless RESOURCE_MAP gives TTFd/1 itself. Building <target> builds the whole
# bundle. With tests enabled, the CTest "<target>.bundle_layout" checks the bundle's layout and
# Info.plist.

set(ORVO_DEFAULT_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
    CACHE FILEPATH "Default font of the widget library, resource TTFd 1 of every bundle (Debian: fonts-dejavu-core)")
set(_ORVO_BUNDLE_CHECK_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/OrvoBundleCheck.cmake")

function(_orvo_xml_escape out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(orvo_add_bundle target)
  cmake_parse_arguments(ARG "COPY" "NAME;IDENTIFIER;VERSION;BUILD_VERSION;SIGNATURE;ICON_FILE;OUTPUT_DIRECTORY"
                        "RESOURCES;RESOURCE_FILES;RESOURCE_MAP;DOCUMENTATION" ${ARGN})
  if(NOT ARG_NAME OR NOT ARG_IDENTIFIER)
    message(FATAL_ERROR "orvo_add_bundle(${target}): NAME and IDENTIFIER are required")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "orvo_add_bundle(${target}): no such target")
  endif()
  if(NOT ARG_VERSION)
    set(ARG_VERSION "${PROJECT_VERSION}")
  endif()
  if(NOT ARG_BUILD_VERSION)
    set(ARG_BUILD_VERSION "${ARG_VERSION}")
  endif()
  if(NOT ARG_SIGNATURE)
    set(ARG_SIGNATURE "????")
  endif()
  string(LENGTH "${ARG_SIGNATURE}" signatureLength)
  if(NOT signatureLength EQUAL 4)
    message(FATAL_ERROR "orvo_add_bundle(${target}): SIGNATURE must have four characters")
  endif()
  if(NOT ARG_OUTPUT_DIRECTORY)
    set(ARG_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()

  set(bundle "${ARG_OUTPUT_DIRECTORY}/${ARG_NAME}.app")
  set(contents "${bundle}/Contents")
  set(resources "${contents}/Resources")
  set(documentation "${ARG_OUTPUT_DIRECTORY}/Documentation")

  # Info.plist and PkgInfo, written when the build is generated.
  foreach(field NAME IDENTIFIER VERSION BUILD_VERSION SIGNATURE ICON_FILE)
    _orvo_xml_escape(xml_${field} "${ARG_${field}}")
  endforeach()
  set(iconEntry "")
  if(ARG_ICON_FILE)
    set(iconEntry "\t<key>CFBundleIconFile</key>\n\t<string>${xml_ICON_FILE}</string>\n")
  endif()
  file(GENERATE OUTPUT "${contents}/Info.plist" CONTENT "<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<plist version=\"1.0\">
<dict>
	<key>CFBundleInfoDictionaryVersion</key>
	<string>6.0</string>
	<key>CFBundleIdentifier</key>
	<string>${xml_IDENTIFIER}</string>
	<key>CFBundleName</key>
	<string>${xml_NAME}</string>
	<key>CFBundleExecutable</key>
	<string>$<TARGET_FILE_NAME:${target}></string>
	<key>CFBundleShortVersionString</key>
	<string>${xml_VERSION}</string>
	<key>CFBundleVersion</key>
	<string>${xml_BUILD_VERSION}</string>
	<key>CFBundlePackageType</key>
	<string>APPL</string>
	<key>CFBundleSignature</key>
	<string>${xml_SIGNATURE}</string>
${iconEntry}</dict>
</plist>
")
  file(GENERATE OUTPUT "${contents}/PkgInfo" CONTENT "APPL${ARG_SIGNATURE}")

  # Files copied by the build: each "destination=source".
  set(copies)
  foreach(file IN LISTS ARG_RESOURCES)
    get_filename_component(source "${file}" ABSOLUTE)
    get_filename_component(fileName "${file}" NAME)
    list(APPEND copies "${resources}/${fileName}=${source}")
  endforeach()
  foreach(entry IN LISTS ARG_RESOURCE_FILES)
    set(path "")
    if(entry MATCHES "^([^=/][^=]*)=(.+)$")
      set(path "${CMAKE_MATCH_1}")
      get_filename_component(source "${CMAKE_MATCH_2}" ABSOLUTE)
    endif()
    if(NOT path OR path MATCHES "(^|/)\\.\\.(/|$)")
      message(FATAL_ERROR "orvo_add_bundle(${target}): RESOURCE_FILES entry \"${entry}\" is not <relative path>=<file>")
    endif()
    list(APPEND copies "${resources}/${path}=${source}")
  endforeach()
  set(hasDefaultFont FALSE)
  foreach(entry IN LISTS ARG_RESOURCE_MAP)
    if(NOT entry MATCHES "^([^/=]+)/(-?[0-9]+)(\\.[^/=]+)?=(.+)$")
      message(FATAL_ERROR "orvo_add_bundle(${target}): RESOURCE_MAP entry \"${entry}\" is not <KIND>/<number>[.<name>]=<file>")
    endif()
    string(LENGTH "${CMAKE_MATCH_1}" kindLength)
    if(NOT kindLength EQUAL 4)
      message(FATAL_ERROR "orvo_add_bundle(${target}): resource kind \"${CMAKE_MATCH_1}\" must have four characters")
    endif()
    if(CMAKE_MATCH_1 STREQUAL "TTFd" AND CMAKE_MATCH_2 STREQUAL "1")
      set(hasDefaultFont TRUE)
    endif()
    get_filename_component(source "${CMAKE_MATCH_4}" ABSOLUTE)
    list(APPEND copies "${resources}/rsrc/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}${CMAKE_MATCH_3}=${source}")
  endforeach()
  if(NOT hasDefaultFont)
    if(NOT EXISTS "${ORVO_DEFAULT_FONT}")
      message(FATAL_ERROR "orvo_add_bundle(${target}): the default font ${ORVO_DEFAULT_FONT} is missing "
                          "(install fonts-dejavu-core or set ORVO_DEFAULT_FONT)")
    endif()
    list(APPEND copies "${resources}/rsrc/TTFd/1=${ORVO_DEFAULT_FONT}")
  endif()
  foreach(file IN LISTS ARG_DOCUMENTATION)
    get_filename_component(source "${file}" ABSOLUTE)
    get_filename_component(fileName "${file}" NAME)
    list(APPEND copies "${documentation}/${fileName}=${source}")
  endforeach()

  # The stand-in for the platform's defaults tool, beside the executable, where the core library
  # looks for it (CFBundleCopyAuxiliaryExecutableURL).
  if(TARGET orvo_defaults_tool)
    list(APPEND copies "${contents}/MacOS/defaults=$<TARGET_FILE:orvo_defaults_tool>")
  endif()

  set(outputs)
  foreach(copy IN LISTS copies)
    string(FIND "${copy}" "=" at)
    string(SUBSTRING "${copy}" 0 ${at} destination)
    math(EXPR sourceAt "${at} + 1")
    string(SUBSTRING "${copy}" ${sourceAt} -1 source)
    add_custom_command(OUTPUT "${destination}"
                       COMMAND ${CMAKE_COMMAND} -E copy "${source}" "${destination}"
                       DEPENDS "${source}"
                       COMMENT "Bundle ${ARG_NAME}: ${destination}"
                       VERBATIM)
    list(APPEND outputs "${destination}")
  endforeach()
  add_custom_target(${target}_bundle_resources
                    COMMAND ${CMAKE_COMMAND} -E make_directory "${contents}/MacOS" "${resources}" "${documentation}"
                    DEPENDS ${outputs}
                    VERBATIM)
  add_dependencies(${target} ${target}_bundle_resources)

  if(ARG_COPY)
    add_custom_command(TARGET ${target} POST_BUILD
                       COMMAND ${CMAKE_COMMAND} -E make_directory "${contents}/MacOS"
                       COMMAND ${CMAKE_COMMAND} -E copy "$<TARGET_FILE:${target}>" "${contents}/MacOS/"
                       VERBATIM)
  else()
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${contents}/MacOS")
  endif()
  set_target_properties(${target} PROPERTIES ORVO_BUNDLE_DIR "${bundle}")

  if(ORVO_BUILD_TESTS)
    # Lists travel to the script with "|" between their items.
    string(REPLACE ";" "|" copiesArg "${copies}")
    add_test(NAME ${target}.bundle_layout
             COMMAND ${CMAKE_COMMAND} "-DBUNDLE=${bundle}" "-DNAME=${ARG_NAME}" "-DIDENTIFIER=${ARG_IDENTIFIER}"
                     "-DEXECUTABLE=$<TARGET_FILE_NAME:${target}>" "-DVERSION=${ARG_VERSION}"
                     "-DBUILD_VERSION=${ARG_BUILD_VERSION}" "-DCOPIES=${copiesArg}"
                     -P "${_ORVO_BUNDLE_CHECK_SCRIPT}")
  endif()
endfunction()

# orvo_bundle_tests(<target> FILTER <gtest filter> [PROPERTIES <name> <value>...])
# Registers each case of the GoogleTest executable <target> that FILTER matches as a CTest test of
# its own, run from the copy in <target>'s bundle (orvo_add_bundle(... COPY)): the cases that need
# a main bundle. Leave them out of the plain registration with orvo_tests(... EXCLUDE). The cases
# FILTER's positive part names need the bundle (also those its negative part leaves to other
# registrations): started by hand outside the bundle, the executable runs those from the copy.
set(_ORVO_BUNDLE_RUN_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/OrvoBundleRun.sh")
function(orvo_bundle_tests target)
  cmake_parse_arguments(ARG "" "FILTER" "PROPERTIES" ${ARGN})
  get_target_property(bundle ${target} ORVO_BUNDLE_DIR)
  if(NOT bundle OR NOT ARG_FILTER)
    message(FATAL_ERROR "orvo_bundle_tests(${target}): needs a bundle of ${target} and a FILTER")
  endif()
  # The discovery runs what the target's CROSSCOMPILING_EMULATOR names before the executable, both
  # to list the cases and to run each; the script runs the bundle's copy in the executable's place.
  # The property is set for this call only.
  get_target_property(emulator ${target} CROSSCOMPILING_EMULATOR)
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR
                        "/bin/sh;${_ORVO_BUNDLE_RUN_SCRIPT};${bundle}/Contents/MacOS/$<TARGET_FILE_NAME:${target}>")
  gtest_discover_tests(${target} TEST_FILTER "${ARG_FILTER}" DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 600 ${ARG_PROPERTIES})
  string(REGEX REPLACE "-.*" "" cases "${ARG_FILTER}")
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/platform/testing/src/TestBundle.cpp)
  target_compile_definitions(${target} PRIVATE
    ORVO_TEST_BUNDLE_EXECUTABLE="${bundle}/Contents/MacOS/$<TARGET_FILE_NAME:${target}>"
    ORVO_TEST_BUNDLE_CASES="${cases}")
  if(emulator)
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${emulator}")
  else()
    set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR)
  endif()
endfunction()
