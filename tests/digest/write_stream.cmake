# Runs the digest host on MODULE and writes its stream to OUT; fails when the
# host fails.
execute_process(COMMAND ${HOST} ${MODULE} OUTPUT_FILE ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "digest host failed (${rc}) on ${MODULE}")
endif()
file(STRINGS ${OUT} lines)
list(LENGTH lines n)
message(STATUS "${n} lines in ${OUT}")
