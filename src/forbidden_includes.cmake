# cmake -DDIR=folder -DPREFIX=prefix -P forbidden_includes.cmake fails, listing them, when files
# of the folder (its subfolders included, but for SKIP when given) include a header whose path
# starts with the prefix.
file(GLOB_RECURSE files ${DIR}/*.h ${DIR}/*.cpp)
if(SKIP)
  list(FILTER files EXCLUDE REGEX "^${DIR}/${SKIP}/")
endif()
set(found "")
foreach(file ${files})
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]${PREFIX}")
  foreach(line ${lines})
    string(APPEND found "\n  ${file}: ${line}")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "included against the grain (${PREFIX}...):${found}")
endif()
