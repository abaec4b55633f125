# Shared settings for every target of the project.

set(ORVO_WARNINGS -Wall -Wextra)

# ORVO_SANITIZE=ON: AddressSanitizer and UndefinedBehaviorSanitizer; ORVO_SANITIZE=thread:
# ThreadSanitizer (it cannot be combined with the other two).
if(ORVO_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(ORVO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Message sends call a method's implementation, stored as an untyped IMP, through the function
  # type of the send: by design the types differ in their receiver (a class or an object pointer),
  # which clang's function check (part of "undefined") would stop at the first send.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_compile_options(-fno-sanitize=function)
  endif()
endif()

# Release builds optimise at -O2 (after CMake's -O3, so it wins): -O3's unrolling and inlining
# made the program's code a tenth larger, and nearly all of its pages are resident.
add_compile_options($<$<CONFIG:Release>:-O2>)

# Release builds drop the functions and data nobody calls at link time, so the program maps and
# relocates fewer pages.
add_compile_options($<$<CONFIG:Release>:-ffunction-sections> $<$<CONFIG:Release>:-fdata-sections>)
add_link_options($<$<CONFIG:Release>:LINKER:--gc-sections>)
# Relative relocations packed as bitmaps (DT_RELR, glibc 2.36 and later): the table of a
# position-independent program shrinks to a few KiB, and its pages stay out of memory.
include(CheckLinkerFlag)
check_linker_flag(CXX "LINKER:-z,pack-relative-relocs" ORVO_LINKER_PACKS_RELOCS)
if(ORVO_LINKER_PACKS_RELOCS)
  add_link_options($<$<CONFIG:Release>:LINKER:-z,pack-relative-relocs>)
endif()

# Link options that put the C++ runtime inside a program linking no shared C++ library (fewer
# shared pages mapped and relocated at start-up); empty under the sanitizers and libFuzzer, which
# expect the shared runtime.
set(ORVO_STATIC_RUNTIME_LINK_OPTIONS)
if(NOT ORVO_SANITIZE AND NOT ORVO_FUZZ)
  set(ORVO_STATIC_RUNTIME_LINK_OPTIONS -static-libstdc++ -static-libgcc)
endif()

# orvo_layer_include(<target> <dir>)
# A header folder of the platform layer. Its OrvoPlatform/ headers are the layer's own: only the
# layer, tests, fuzz harnesses, benchmarks and programs' entries reach them, through the
# orvo_platform_layer target. Everything else in it (the macOS-named interfaces) every user of
# <target> gets, from a folder of links in the build tree that leaves OrvoPlatform/ out, so that a
# library's compile line holds no folder in which any spelling of an include finds a layer header.
function(orvo_layer_include target dir)
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
  string(MAKE_C_IDENTIFIER "${dir}" key)
  set(interfaces ${CMAKE_CURRENT_BINARY_DIR}/interfaces/${target}/${key})
  # Made anew at every configure; the glob configures again when an entry comes or goes.
  file(REMOVE_RECURSE ${interfaces})
  file(GLOB entries LIST_DIRECTORIES true CONFIGURE_DEPENDS RELATIVE ${source} ${source}/*)
  list(REMOVE_ITEM entries OrvoPlatform)
  if(entries)
    file(MAKE_DIRECTORY ${interfaces})
    foreach(entry IN LISTS entries)
      file(CREATE_LINK ${source}/${entry} ${interfaces}/${entry} SYMBOLIC)
    endforeach()
    target_include_directories(${target} PUBLIC ${interfaces})
  endif()
  target_link_libraries(${target} PRIVATE orvo_platform_layer)
  target_include_directories(orvo_platform_layer INTERFACE ${source})
endfunction()

# orvo_library(<target> [SOURCE_DIRS <dir>...] [SOURCES <file>...] [PUBLIC_INCLUDE <dir>...]
#              [LAYER_INCLUDE <dir>...] [PRIVATE_INCLUDE <dir>...] [DEPS <target>...])
# A static library whose sources are SOURCES and every .cpp file in the SOURCE_DIRS folders; with
# no source at all, an interface library of the include folders and DEPS. LAYER_INCLUDE folders
# are the platform layer's (orvo_layer_include).
function(orvo_library target)
  cmake_parse_arguments(ARG "" "" "SOURCE_DIRS;PUBLIC_INCLUDE;LAYER_INCLUDE;PRIVATE_INCLUDE;DEPS;SOURCES" ${ARGN})
  set(srcs ${ARG_SOURCES})
  foreach(dir IN LISTS ARG_SOURCE_DIRS)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND srcs ${found})
  endforeach()
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_compile_options(${target} PRIVATE ${ORVO_WARNINGS})
    foreach(inc IN LISTS ARG_PUBLIC_INCLUDE)
      target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/${inc})
    endforeach()
    foreach(inc IN LISTS ARG_PRIVATE_INCLUDE)
      target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${inc})
    endforeach()
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    foreach(inc IN LISTS ARG_PUBLIC_INCLUDE)
      target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/${inc})
    endforeach()
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
  foreach(inc IN LISTS ARG_LAYER_INCLUDE)
    orvo_layer_include(${target} ${inc})
  endforeach()
endfunction()

# orvo_tests(<target> DIR <dir> [FOLDERS] DEPS <target>... [EXCLUDE <gtest filter>])
# One GoogleTest executable from every .cpp file in DIR, its cases registered with CTest. With
# FOLDERS, also from the folders one level down (one folder per interface, as platform/tests has);
# test files include shared helpers by their path below DIR ("cf/CFTestSupport.h"). The cases
# EXCLUDE matches are not registered here: they run elsewhere (orvo_bundle_tests, the long runs).
function(orvo_tests target)
  cmake_parse_arguments(ARG "FOLDERS" "DIR;EXCLUDE" "DEPS;SOURCES" ${ARGN})
  if(NOT ORVO_BUILD_TESTS)
    return()
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR}/*.cpp)
  if(ARG_FOLDERS)
    file(GLOB folderSrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR}/*/*.cpp)
    list(APPEND srcs ${folderSrcs})
  endif()
  list(APPEND srcs ${ARG_SOURCES})
  if(NOT srcs)
    return()
  endif()
  add_executable(${target} ${srcs})
  target_compile_options(${target} PRIVATE ${ORVO_WARNINGS})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock Threads::Threads)
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR})
  set(filter)
  if(ARG_EXCLUDE)
    set(filter TEST_FILTER "-${ARG_EXCLUDE}")
  endif()
  # A case's limit is several times the longest ordinary case (the program under two window
  # managers, about 45 s on a loaded machine), so load alone never fails one; a hang still ends.
  gtest_discover_tests(${target} ${filter} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()

# orvo_fuzzer(<target> SOURCE <file> LIB <library>)
# A libFuzzer harness of one library, for builds configured with clang and -DORVO_FUZZ=ON; the
# library is instrumented for coverage.
function(orvo_fuzzer target)
  cmake_parse_arguments(ARG "" "SOURCE;LIB" "" ${ARGN})
  target_compile_options(${ARG_LIB} PRIVATE -fsanitize=fuzzer-no-link)
  add_executable(${target} ${ARG_SOURCE})
  target_compile_options(${target} PRIVATE ${ORVO_WARNINGS} -fsanitize=fuzzer)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  # A harness may reach the layer's own headers, as tests do.
  target_link_libraries(${target} PRIVATE ${ARG_LIB} orvo_platform_layer)
  # Every harness, for scripts/fuzz.sh to build at once.
  if(NOT TARGET orvo_fuzzers)
    add_custom_target(orvo_fuzzers)
  endif()
  add_dependencies(orvo_fuzzers ${target})
endfunction()
