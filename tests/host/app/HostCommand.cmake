# Helpers of the command-line tests: run korvo3-host (${HOST}) and check its exit code and output.

# Runs korvo3-host with ARGN and fails unless it exits with expectedCode; leaves its stdout and stderr in `out`
# and `err`.
function(run_host expectedCode)
  execute_process(COMMAND ${HOST} ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL expectedCode)
    message(FATAL_ERROR "korvo3-host ${ARGN}: exit code ${code}, expected ${expectedCode}\nstdout:\n${out}\nstderr:\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

function(expect text regex what)
  if(NOT text MATCHES "${regex}")
    message(FATAL_ERROR "${what} does not match '${regex}':\n${text}")
  endif()
endfunction()
