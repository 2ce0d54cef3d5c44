# The include check of TRELLIS_LINK_CHECK. A use of another folder through its header alone (a
# constant, a type, an inline function) leaves no symbol for the link to miss, so the link check
# cannot see it; this check can. Every #include "..." in a library's folders must name a header of
# its own folders or of a library it links: those it lists, PUBLIC or PRIVATE, and what those list
# PUBLIC, in turn. It runs whenever one of the folders' files changes, before the library's link
# check.

set(TRELLIS_SOURCES ${CMAKE_CURRENT_LIST_DIR})

# trellis_source_folders(target out) gives the folders below src/ that hold the target's sources.
function(trellis_source_folders target out)
  set(folders "")
  get_target_property(type ${target} TYPE)
  get_target_property(imported ${target} IMPORTED)
  if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(sources ${target} SOURCES)
    foreach(source ${sources})
      get_filename_component(dir ${source} DIRECTORY)
      file(RELATIVE_PATH dir ${TRELLIS_SOURCES} ${dir})
      if(NOT dir MATCHES "^\\.\\.")
        list(APPEND folders ${dir})
      endif()
    endforeach()
  endif()
  list(REMOVE_DUPLICATES folders)
  set(${out} ${folders} PARENT_SCOPE)
endfunction()

# trellis_linked_targets(target out) gives the targets the target may use: the libraries it links
# and, from each of those, the ones it passes on to its users.
function(trellis_linked_targets target out)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(queue ${target} INTERFACE_LINK_LIBRARIES)
  else()
    get_target_property(queue ${target} LINK_LIBRARIES)
  endif()
  set(seen "")
  while(queue)
    list(POP_FRONT queue item)
    # A PRIVATE library of a library is linked for it, never offered to its users.
    if(item MATCHES "^\\$<LINK_ONLY:" OR NOT TARGET ${item} OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    get_target_property(next ${item} INTERFACE_LINK_LIBRARIES)
    if(next)
      list(APPEND queue ${next})
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# trellis_include_check(name) adds the check of one library to its link check. Called deferred,
# at the end of the directory, when every library's list is complete.
function(trellis_include_check name)
  trellis_source_folders(${name} own)
  trellis_linked_targets(${name} linked)
  set(allowed ${own})
  foreach(target ${linked})
    trellis_source_folders(${target} folders)
    list(APPEND allowed ${folders})
  endforeach()
  set(files "")
  foreach(folder ${own})
    file(GLOB found CONFIGURE_DEPENDS ${TRELLIS_SOURCES}/${folder}/*.h
         ${TRELLIS_SOURCES}/${folder}/*.cpp)
    list(APPEND files ${found})
  endforeach()
  # Lists travel as "|"-separated text, so that each is one argument of the command.
  string(REPLACE ";" "|" allowed_text "${allowed}")
  string(REPLACE ";" "|" files_text "${files}")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${name}_include_check.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DLIBRARY=${name} -DSOURCES=${TRELLIS_SOURCES}
            -DALLOWED=${allowed_text} -DFILES=${files_text}
            -P ${TRELLIS_SOURCES}/check_includes.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${files} ${TRELLIS_SOURCES}/check_includes.cmake
    COMMENT "Checking the includes of ${name}"
    VERBATIM)
  add_custom_target(${name}_include_check DEPENDS ${stamp})
  add_dependencies(${name}_link_check ${name}_include_check)
endfunction()
