# Shared by the install tests: run a command and stop the test on failure,
# and build and run the consumer project in a fresh folder.

function(run what)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "WORKING_DIRECTORY;OUTPUT" "COMMAND")
  if(NOT arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY ${WORK})
  endif()
  execute_process(COMMAND ${arg_COMMAND} WORKING_DIRECTORY ${arg_WORKING_DIRECTORY}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n  ${arg_COMMAND}\n${out}\n${err}")
  endif()
  message(STATUS "${what}: ${out}")
  if(arg_OUTPUT)
    set(${arg_OUTPUT} "${out}" PARENT_SCOPE)
  endif()
endfunction()

# Configures, builds and runs both of the consumer's hosts; the C host is
# given `module`. Extra arguments go to the configure step.
function(build_and_run_consumer build module)
  file(REMOVE_RECURSE ${build})
  run("configure the consumer" COMMAND ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${build} -G ${GENERATOR}
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DHOST_EXAMPLE=${HOST_EXAMPLE} ${ARGN})
  run("build the consumer" COMMAND ${CMAKE_COMMAND} --build ${build} --parallel 2)
  run("C++ host on QEL::Host" COMMAND ${build}/cpp_host)
  run("C host on QEL::EffectContext" COMMAND ${build}/c_host ${module})
endfunction()
