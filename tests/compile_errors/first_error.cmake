# Compiles SOURCE, which must fail, and checks that the compiler's first error line holds WANT.
execute_process(
  COMMAND ${CXX} -std=c++20 -fsyntax-only -I${INCLUDE_DIR} ${SOURCE}
  RESULT_VARIABLE status
  ERROR_VARIABLE output
  OUTPUT_VARIABLE output)
if(status EQUAL 0)
  message(FATAL_ERROR "${SOURCE} compiled; it must not")
endif()
string(REGEX MATCH "[^\n]*error:[^\n]*" first_error "${output}")
string(FIND "${first_error}" "${WANT}" found)
if(found EQUAL -1)
  message(FATAL_ERROR "first error line:\n${first_error}\nwanted it to hold: ${WANT}")
endif()
