# The build's three ways of naming a target, each with its files listed one
# by one and its links naming exactly the libraries its files include
# (scripts/check-layers.sh compares the two):
#
# filum_folder(NAME SOURCES a.cpp ... [LINKS lib ...]
#              [DIALOGS x.cpp ...] [DIALOG_LINKS lib ...])
#   A subsystem folder: a core static library filum_NAME and a second one,
#   filum_NAME_dialogs, of its dialogs, which need the text-mode interface
#   that the core does not (filum-batch links the core alone). Without
#   DIALOGS the second is an alias of the first.
# filum_library(TARGET SOURCES a.cpp ... [LINKS lib ...])
#   One static library of a folder of several parts (platform/, app/).
# filum_program(TARGET SOURCES a.cpp ... [LINKS lib ...])
#   An executable, put in build/bin and installed into PREFIX/bin.
#
# LINKS may also name outside libraries (TIFF::TIFF, PNG::PNG, ...).
function(filum_library target)
  cmake_parse_arguments(F "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${target} STATIC ${F_SOURCES})
  if(F_LINKS)
    target_link_libraries(${target} PUBLIC ${F_LINKS})
  endif()
endfunction()

function(filum_folder name)
  cmake_parse_arguments(F "" "" "SOURCES;LINKS;DIALOGS;DIALOG_LINKS" ${ARGN})
  filum_library(filum_${name} SOURCES ${F_SOURCES} LINKS ${F_LINKS})
  if(F_DIALOGS)
    filum_library(filum_${name}_dialogs SOURCES ${F_DIALOGS} LINKS filum_${name} ${F_DIALOG_LINKS})
  else()
    add_library(filum_${name}_dialogs INTERFACE)
    target_link_libraries(filum_${name}_dialogs INTERFACE filum_${name})
  endif()
endfunction()

function(filum_program target)
  cmake_parse_arguments(F "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${target} ${F_SOURCES})
  if(F_LINKS)
    target_link_libraries(${target} PRIVATE ${F_LINKS})
  endif()
  # both programs in one directory (build/bin), so that they share the
  # settings file beside them
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  install(TARGETS ${target} RUNTIME DESTINATION bin)
endfunction()
