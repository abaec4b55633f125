# Run by `cmake --install` before any of the control panel's files is installed: makes
# CMAKE_INSTALL_PREFIX absolute and refuses a prefix that the desktop entry cannot take, before
# anything is written.
#
# A relative prefix is taken from the folder the install runs in, where CMake puts the files too;
# the desktop entry's Exec and the link in bin/ need it absolute.

if(NOT IS_ABSOLUTE "${CMAKE_INSTALL_PREFIX}")
  get_filename_component(CMAKE_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
endif()

# A desktop entry holds its values on one line each.
if(CMAKE_INSTALL_PREFIX MATCHES "[\n\r]")
  message(FATAL_ERROR "The install prefix holds a line break, which a desktop entry cannot hold: "
                      "choose another prefix")
endif()
