# The program is built in layers, one library per folder, each linking only
# the layers below it:
#
#   app -> export, analysisview -> download -> serial -> platform
#
# A layer's headers are reachable as "<folder>/Name.h" only by the layer
# itself and by what links it: each layer publishes an include directory of
# its own that holds nothing but a link to its folder. So an include of a
# higher folder fails to compile instead of being avoided by habit.
#
# The libraries fall in two parts. The engine (the console parts of app/,
# analysis/, download/, serial/ and the QtCore parts of platform/) is what the
# command line runs. The window (the window parts of app/, export/,
# analysisview/ and the desktop parts of platform/) uses Qt Widgets, Charts
# and GIO and is built into a module that the program loads only to show the
# window. A window library names the engine libraries it uses under ENGINE:
# programs and tests link them as usual, but a target with the property
# QUORVEL_ENGINE_FROM_PROGRAM set (the window module) leaves them out, because
# the program that loads it already holds the engine and exports it; a second
# copy would give every global of the engine twice.

# quorvel_layer(<target> <folder>)
function(quorvel_layer target folder)
  set(root "${CMAKE_BINARY_DIR}/layers/${folder}")
  file(MAKE_DIRECTORY "${root}")
  file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${folder}" "${root}/${folder}" SYMBOLIC)
  target_include_directories(${target} PUBLIC "${root}")
endfunction()

# quorvel_layer_library(<target> <folder> [ONLY <regex>...] [EXCLUDE <regex>...]
#                       [LINKS <targets>...] [ENGINE <targets>...])
# A static library of the folder's sources (its subfolders included), or of
# those whose path below the folder matches one of ONLY, less EXCLUDE.
function(quorvel_layer_library target folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "LINKS;EXCLUDE;ONLY;ENGINE")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/${folder}/*.cpp" "${PROJECT_SOURCE_DIR}/${folder}/*.h")
  if(arg_ONLY)
    list(JOIN arg_ONLY "|" only)
    list(FILTER sources INCLUDE REGEX ".*/${folder}/(${only})$")
  endif()
  foreach(excluded ${arg_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX ".*/${folder}/${excluded}$")
  endforeach()
  add_library(${target} STATIC ${sources})
  quorvel_layer(${target} ${folder})
  target_link_libraries(${target} PUBLIC ${arg_LINKS})
  foreach(engine ${arg_ENGINE})
    target_link_libraries(${target} PUBLIC
      "$<$<NOT:$<BOOL:$<TARGET_PROPERTY:QUORVEL_ENGINE_FROM_PROGRAM>>>:${engine}>")
  endforeach()
endfunction()
