# SPDX-License-Identifier: MIT
#
# Suites that need Python modules of Debian's packages. A suite whose
# modules are missing is not left out in silence: a test of its name fails
# and names what is missing, so that a machine without them cannot pass.

# Sets ${out} to the modules of the list that ${Python3_EXECUTABLE} cannot
# import.
function(velmora_missing_python_modules out)
  set(missing)
  foreach(module ${ARGN})
    execute_process(COMMAND ${Python3_EXECUTABLE} -c "import ${module}"
                    RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
    if(NOT failed EQUAL 0)
      list(APPEND missing ${module})
    endif()
  endforeach()
  set(${out} ${missing} PARENT_SCOPE)
endfunction()

# Adds the test ${name}, which fails with the message of the further
# arguments, joined.
function(velmora_failing_suite name)
  string(CONCAT reason ${ARGN})
  message(WARNING "${reason}")
  add_test(NAME ${name} COMMAND sh -c "echo \"$1\" >&2; exit 1" sh "${reason}")
endfunction()

# Adds the test ${name}, which CTest reports as skipped, with the message
# of the further arguments, joined.
function(velmora_skipped_suite name)
  string(CONCAT reason ${ARGN})
  message(STATUS "${reason}")
  add_test(NAME ${name} COMMAND sh -c "echo \"$1\"; exit 77" sh "${reason}")
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
endfunction()
