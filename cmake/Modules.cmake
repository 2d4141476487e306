# bv_add_module(<folder> SOURCES ... [PUBLIC <targets>...] [PRIVATE <targets>...]
#               [PRIVATE_HEADERS <headers>...])
#
# Every folder of src/ is a static library bv<folder>. Its headers are reachable
# ("<folder>/x.h") only from the modules that link it, and a module may link only
# modules defined before it, so the folders form layers: an include of a module
# above (or a cycle) does not build.
#
# PRIVATE_HEADERS are the folder's own: they are left out of what other modules
# reach, and the folder's sources include them by a quoted name beside themselves
# ("x_internals.h"). The other headers are reachable one link each, so a header
# added to the folder shows up at the next build, and a private one never does.
function(bv_add_module folder)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC;PRIVATE;PRIVATE_HEADERS" ${ARGN})
  string(REPLACE "/" "" name "bv${folder}")
  foreach(dep IN LISTS ARG_PUBLIC ARG_PRIVATE)
    if(dep MATCHES "^bv[a-z]+$" AND NOT TARGET ${dep})
      message(FATAL_ERROR "${name} links ${dep}, which is not a module below it")
    endif()
  endforeach()
  add_library(${name} STATIC ${ARG_SOURCES})
  set(root ${CMAKE_BINARY_DIR}/module-include/${name})
  target_include_directories(${name} PUBLIC ${root})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  bv_link_public_headers(${root}/${folder} "${ARG_PRIVATE_HEADERS}")
endfunction()

# Fills `linkFolder` with a symbolic link to each header of the current source
# folder except `privateHeaders`, and drops links to headers that are gone or
# have become private.
function(bv_link_public_headers linkFolder privateHeaders)
  set(source ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(header IN LISTS privateHeaders)
    if(NOT EXISTS ${source}/${header})
      message(FATAL_ERROR "${header} is named private but is not in ${source}")
    endif()
  endforeach()
  # A build tree configured when the whole folder was one link: writing links
  # through it would put them into the source folder.
  if(IS_SYMLINK ${linkFolder})
    file(REMOVE ${linkFolder})
  endif()
  file(MAKE_DIRECTORY ${linkFolder})
  file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${source} ${source}/*.h)
  if(privateHeaders)
    list(REMOVE_ITEM headers ${privateHeaders})
  endif()
  file(GLOB linked LIST_DIRECTORIES true RELATIVE ${linkFolder} ${linkFolder}/*)
  foreach(entry IN LISTS linked)
    if(NOT entry IN_LIST headers)
      file(REMOVE ${linkFolder}/${entry})
    endif()
  endforeach()
  foreach(header IN LISTS headers)
    file(CREATE_LINK ${source}/${header} ${linkFolder}/${header} SYMBOLIC)
  endforeach()
endfunction()
