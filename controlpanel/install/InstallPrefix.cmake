# Run by `cmake --install` before any of the control panel's files is installed, and by
# scripts/install.sh (cmake -P) before it builds: makes CMAKE_INSTALL_PREFIX absolute and refuses
# a prefix that the install rules or the desktop entry cannot take, before anything is written.
#
# A relative prefix is taken from the folder the install runs in, where CMake puts the files too;
# the desktop entry's Exec and the link in bin/ need it absolute.

# CMake reads a backslash in a path as a / (so does the step below), so part of the tree would
# land in another folder.
if(CMAKE_INSTALL_PREFIX MATCHES "\\\\")
  message(FATAL_ERROR "The install prefix holds a backslash, which CMake takes for a / and so would "
                      "install part of the files elsewhere: choose another prefix")
endif()

if(NOT IS_ABSOLUTE "${CMAKE_INSTALL_PREFIX}")
  get_filename_component(CMAKE_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
endif()

# A desktop entry holds its values on one line each, and no control character in them.
string(ASCII 1 first)
string(ASCII 31 last)
string(ASCII 127 delete)
if(CMAKE_INSTALL_PREFIX MATCHES "[\n\r]")
  message(FATAL_ERROR "The install prefix holds a line break, which a desktop entry cannot hold: "
                      "choose another prefix")
elseif(CMAKE_INSTALL_PREFIX MATCHES "[${first}-${last}${delete}]")
  message(FATAL_ERROR "The install prefix holds a control character, which a desktop entry cannot hold: "
                      "choose another prefix")
endif()

# A desktop entry is UTF-8: a prefix of other bytes gives one that launchers refuse. Well-formed
# UTF-8 only, one character at a time: no overlong forms, surrogates or code points past U+10FFFF.
foreach(byte 128 143 144 159 160 191 194 223 224 225 236 237 238 239 240 241 243 244)
  string(ASCII ${byte} b${byte})
endforeach()
set(tail "[${b128}-${b191}]")
string(CONCAT character "([${first}-${delete}]|[${b194}-${b223}]${tail}|${b224}[${b160}-${b191}]${tail}"
       "|[${b225}-${b236}${b238}${b239}]${tail}${tail}|${b237}[${b128}-${b159}]${tail}"
       "|${b240}[${b144}-${b191}]${tail}${tail}|[${b241}-${b243}]${tail}${tail}${tail}"
       "|${b244}[${b128}-${b143}]${tail}${tail})")
if(NOT CMAKE_INSTALL_PREFIX MATCHES "^${character}*$")
  message(FATAL_ERROR "The install prefix is not UTF-8 text, which a desktop entry must be: "
                      "choose another prefix")
endif()

# A prefix that is a file, or lies below one, could take no folder: said before anything is built
# or written rather than halfway through the install.
string(REGEX REPLACE "(.)/+$" "\\1" existing "${CMAKE_INSTALL_PREFIX}")
while(NOT EXISTS "${existing}" AND NOT IS_SYMLINK "${existing}")
  get_filename_component(above "${existing}" DIRECTORY)
  if(above STREQUAL existing OR above STREQUAL "")
    break()
  endif()
  set(existing "${above}")
endwhile()
if((EXISTS "${existing}" OR IS_SYMLINK "${existing}") AND NOT IS_DIRECTORY "${existing}")
  message(FATAL_ERROR "The install prefix is or lies below ${existing}, which is a file, not a folder: "
                      "choose another prefix")
endif()
