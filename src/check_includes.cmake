# The include check of one library (see include_check.cmake), run as a script:
#   cmake -DLIBRARY=name -DSOURCES=src -DALLOWED=folder|... -DFILES=file|... -P check_includes.cmake
# It fails, naming each file and header, when a file includes a header of src/ from a folder that
# is not in ALLOWED.
cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" allowed "${ALLOWED}")
string(REPLACE "|" ";" files "${FILES}")
set(refused "")
foreach(file ${files})
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
    if(NOT EXISTS ${SOURCES}/${header})
      continue()  # not one of ours: a test's support header, say
    endif()
    get_filename_component(folder ${header} DIRECTORY)
    if(NOT folder IN_LIST allowed)
      file(RELATIVE_PATH shown ${SOURCES} ${file})
      string(APPEND refused "  src/${shown} includes ${header}\n")
    endif()
  endforeach()
endforeach()
if(refused)
  message(FATAL_ERROR "${LIBRARY} includes headers of folders it does not link (an edge against "
                      "the grain, or a library missing from its list):\n${refused}")
endif()
