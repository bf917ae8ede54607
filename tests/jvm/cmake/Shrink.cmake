# Runs ProGuard and fails on any note or warning it prints: each one is a
# fault of the keep rules (a member they name that does not exist, a class
# kept without the classes of its descriptors) that a shrunk app would show
# only at run time, if at all.
#   -DPROGUARD=<program> -DLOG=<file> -DARGS=<a|b|...> (the options, in order)
string(REPLACE "|" ";" args "${ARGS}")
execute_process(
  COMMAND ${PROGUARD} ${args}
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output
  RESULT_VARIABLE status)
file(WRITE ${LOG} "${output}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${output}ProGuard exited with ${status} (output in ${LOG})")
endif()
string(REGEX MATCHALL "(Note|Warning):[^\n]*" findings "${output}")
if(findings)
  string(REPLACE ";" "\n" findings "${findings}")
  message(FATAL_ERROR "ProGuard:\n${findings}\n(output in ${LOG})")
endif()
