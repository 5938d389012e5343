# One static library per layer. A layer globs its own sources and headers; its headers
# are linked into a directory of their own under the build tree, and that directory is
# the only include path the layer gives its users. A layer links only the layers below
# it, so it sees only their headers: an include of a higher layer fails to build.
#
#   ruvex_layer(NAME
#     SOURCES <glob> ...      recursive globs of the layer's .cpp files
#     HEADERS <glob> ...      recursive globs of the layer's .h files
#     EXCLUDE <regex> ...     paths (relative to the source tree) that belong elsewhere
#     LINKS <target> ...)     the layers (and libraries) below
function(ruvex_layer name)
  cmake_parse_arguments(L "" "" "SOURCES;HEADERS;EXCLUDE;LINKS" ${ARGN})
  set(sources)
  set(headers)
  if(L_SOURCES)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${L_SOURCES})
  endif()
  if(L_HEADERS)
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${L_HEADERS})
  endif()
  foreach(pattern ${L_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${pattern}")
    list(FILTER headers EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${pattern}")
  endforeach()

  set(stage ${CMAKE_BINARY_DIR}/layers/${name})
  file(REMOVE_RECURSE ${stage})
  foreach(header ${headers})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${header})
    get_filename_component(dir ${stage}/${rel} DIRECTORY)
    file(MAKE_DIRECTORY ${dir})
    file(CREATE_LINK ${header} ${stage}/${rel} SYMBOLIC)
  endforeach()
  file(MAKE_DIRECTORY ${stage})

  add_library(${name} STATIC ${sources} ${headers})
  target_include_directories(${name} PUBLIC ${stage})
  target_link_libraries(${name} PUBLIC ${L_LINKS})
endfunction()
