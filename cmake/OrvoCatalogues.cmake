# Translation catalogues: the sources i18n/<LANG>/<domain>.po (LANG a language code such as DEU)
# compiled with gettext's msgfmt into <resources>/<LANG>.lproj/<domain>.mo at build time, where
# the core library looks for them in the bundle's resources.
include_guard(GLOBAL)

find_program(ORVO_MSGFMT msgfmt REQUIRED)

# orvo_add_catalogues(<target> <resources-dir> [OUTPUTS <var>])
# Builds every catalogue into <resources-dir> before <target>; <var> receives the list of .mo
# files. Call it once per resources folder (for a bundle: <Name>.app/Contents/Resources).
function(orvo_add_catalogues target resources)
  cmake_parse_arguments(ARG "" "OUTPUTS" "" ${ARGN})
  get_filename_component(i18n "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../i18n" ABSOLUTE)
  file(GLOB sources CONFIGURE_DEPENDS "${i18n}/*/*.po")
  set(outputs)
  foreach(po IN LISTS sources)
    get_filename_component(domain "${po}" NAME_WLE)
    get_filename_component(language "${po}" DIRECTORY)
    get_filename_component(language "${language}" NAME)
    set(folder "${resources}/${language}.lproj")
    set(mo "${folder}/${domain}.mo")
    add_custom_command(OUTPUT "${mo}"
                       COMMAND ${CMAKE_COMMAND} -E make_directory "${folder}"
                       COMMAND ${ORVO_MSGFMT} --check-format --check-domain -o "${mo}" "${po}"
                       DEPENDS "${po}"
                       COMMENT "Compiling catalogue ${language}.lproj/${domain}.mo"
                       VERBATIM)
    list(APPEND outputs "${mo}")
  endforeach()
  add_custom_target(${target}_catalogues DEPENDS ${outputs})
  add_dependencies(${target} ${target}_catalogues)
  if(ARG_OUTPUTS)
    set(${ARG_OUTPUTS} ${outputs} PARENT_SCOPE)
  endif()
endfunction()
