# bv_add_module(<folder> SOURCES ... [PUBLIC <targets>...] [PRIVATE <targets>...])
#
# Every folder of src/ is a static library bv<folder>. Its headers are reachable
# ("<folder>/x.h") only from the modules that link it, and a module may link only
# modules defined before it, so the folders form layers: an include of a module
# above (or a cycle) does not build.
function(bv_add_module folder)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  string(REPLACE "/" "" name "bv${folder}")
  foreach(dep IN LISTS ARG_PUBLIC ARG_PRIVATE)
    if(dep MATCHES "^bv[a-z]+$" AND NOT TARGET ${dep})
      message(FATAL_ERROR "${name} links ${dep}, which is not a module below it")
    endif()
  endforeach()
  add_library(${name} STATIC ${ARG_SOURCES})
  set(root ${CMAKE_BINARY_DIR}/module-include/${name})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
  target_include_directories(${name} PUBLIC ${root})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
endfunction()
