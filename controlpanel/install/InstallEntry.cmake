# Run by `cmake --install` for the control panel, once the prefix is known: writes the desktop
# entry, whose Exec is the installed bundle's executable, and the link bin/<link name>.
# Variables: ORVO_CONTROLPANEL_EXECUTABLE (relative to the prefix), ORVO_CONTROLPANEL_ENTRY (the
# entry's template), ORVO_CONTROLPANEL_LINK_NAME (the link's name in bin/), ORVO_CONTROLPANEL_NAME
# (the window's class, which the entry names for launchers to match the window to it).

# CMAKE_INSTALL_PREFIX is absolute and checked: InstallPrefix.cmake ran before the first file.

set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(executable "${CMAKE_INSTALL_PREFIX}/${ORVO_CONTROLPANEL_EXECUTABLE}")

# Exec takes the path in double quotes (it holds blanks); inside them ", `, $ and \ are escaped
# with a backslash, a % is written twice (it starts a field code), and in the file every backslash
# is written twice.
string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" quoted "${executable}")
string(REPLACE "%" "%%" quoted "${quoted}")
string(REPLACE "\\" "\\\\" quoted "${quoted}")
set(DESKTOP_EXEC "\"${quoted}\"")
# Launchers of GLib-based desktops look for the program before they undo %%, so they do not start
# a path with a % in it: the installed command is named instead when PATH finds it, else that is
# said.
if(executable MATCHES "%")
  string(REPLACE ":" ";" path "$ENV{PATH}")
  list(FIND path "${CMAKE_INSTALL_PREFIX}/bin" onPath)
  if(NOT onPath EQUAL -1)
    set(DESKTOP_EXEC "${ORVO_CONTROLPANEL_LINK_NAME}")
  else()
    message(NOTICE "The install prefix holds a %: some desktops' launchers start the program only "
                   "when ${CMAKE_INSTALL_PREFIX}/bin is on PATH during the install")
  endif()
endif()

get_filename_component(entryName "${ORVO_CONTROLPANEL_ENTRY}" NAME_WLE)
set(entry "${root}/share/applications/${entryName}")
message(STATUS "Installing: ${entry}")
configure_file("${ORVO_CONTROLPANEL_ENTRY}" "${entry}" @ONLY)

set(link "${root}/bin/${ORVO_CONTROLPANEL_LINK_NAME}")
message(STATUS "Installing: ${link} -> ${executable}")
file(MAKE_DIRECTORY "${root}/bin")
file(REMOVE "${link}")
file(CREATE_LINK "${executable}" "${link}" SYMBOLIC)
