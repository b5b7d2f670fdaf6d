# The program is built in layers, one library per folder, each linking only
# the layers below it:
#
#   app -> export, analysisview -> download -> serial -> platform
#
# A layer's headers are reachable as "<folder>/Name.h" only by the layer
# itself and by what links it: each layer publishes an include directory of
# its own that holds nothing but a link to its folder. So an include of a
# higher folder fails to compile instead of being avoided by habit.

# quorvel_layer(<target> <folder>)
function(quorvel_layer target folder)
  set(root "${CMAKE_BINARY_DIR}/layers/${folder}")
  file(MAKE_DIRECTORY "${root}")
  file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${folder}" "${root}/${folder}" SYMBOLIC)
  target_include_directories(${target} PUBLIC "${root}")
endfunction()

# quorvel_layer_library(<target> <folder> [LINKS <targets>...])
# A static library of the folder's sources (its subfolders included).
function(quorvel_layer_library target folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "LINKS;EXCLUDE")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/${folder}/*.cpp" "${PROJECT_SOURCE_DIR}/${folder}/*.h")
  foreach(excluded ${arg_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX ".*/${folder}/${excluded}$")
  endforeach()
  add_library(${target} STATIC ${sources})
  quorvel_layer(${target} ${folder})
  target_link_libraries(${target} PUBLIC ${arg_LINKS})
endfunction()
