# One keep rule left out: shrinks the SDK, the demo and the app with ProGuard
# under the SDK's rules without that rule (the options of the shrunk jar), runs
# com.example.app.KeepRuleCheck from the result, and fails unless it shows the
# outcome that the rule's comment promises: exactly its [tag], every "quoted"
# text of the comment among what was thrown or logged, and, for a refused
# load, the error naming the member.
#   -DRULES=<consumer-rules.pro> -DCASE=<name, as read_keep_rules names it>
#   -DPROGUARD= -DSHRINK_OPTIONS=<a|b|..., with %RULES% and %OUTJAR%> -DWORK_DIR=
#   -DJAVA= -DLIBRARY_PATH=<a:b> -DLAUNCHER_CLASSES=<dir>
include(${CMAKE_CURRENT_LIST_DIR}/KeepRules.cmake)
read_keep_rules(${RULES} keep)
if(NOT DEFINED keep_${CASE}_TAG)
  message(FATAL_ERROR "no rule ${CASE} in ${RULES}: re-run cmake")
endif()
set(tag "${keep_${CASE}_TAG}")
set(note "${keep_${CASE}_NOTE}")
string(REPLACE "%SEMICOLON%" ";" note_text "${note}")
message("Left out: ${CASE}, whose comment says: [${tag}] ${note_text}")

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(index -1)
set(kept "")
foreach(line IN LISTS keep_LINES)
  math(EXPR index "${index} + 1")
  if(index LESS keep_${CASE}_FIRST OR index GREATER keep_${CASE}_LAST)
    string(APPEND kept "${line}\n")
  endif()
endforeach()
string(REPLACE "%SEMICOLON%" ";" kept "${kept}")
set(case_rules ${WORK_DIR}/consumer-rules.pro)
file(WRITE ${case_rules} "${kept}")

set(jar ${WORK_DIR}/shrunk.jar)
string(REPLACE "%RULES%" "${case_rules}" ARGS "${SHRINK_OPTIONS}")
string(REPLACE "%OUTJAR%" "${jar}" ARGS "${ARGS}")
set(LOG ${WORK_DIR}/proguard.log)
# C1 and the serial collector take ProGuard's CPU time from about 9 s to 3 s;
# the shrunk jar is the same.
set(ENV{JAVA_TOOL_OPTIONS} "-XX:TieredStopAtLevel=1 -XX:+UseSerialGC")
include(${CMAKE_CURRENT_LIST_DIR}/Shrink.cmake)
unset(ENV{JAVA_TOOL_OPTIONS})

set(CLASSPATH ${jar})
set(MAIN com.example.app.KeepRuleCheck)
set(LOG ${WORK_DIR}/jvm.log)
set(WORK_DIR ${WORK_DIR}/vm)
include(${CMAKE_CURRENT_LIST_DIR}/RunJvm.cmake)  # sets output

string(REGEX MATCHALL "outcome: [^\n]*" outcomes "${output}")
if(NOT outcomes STREQUAL "outcome: ${tag}")
  string(REPLACE ";" ", " outcomes "${outcomes}")
  message(FATAL_ERROR "the comment promises [${tag}]; without the rule: ${outcomes}")
endif()
string(REGEX MATCHALL "\"[^\"]*\"" quotes "${note_text}")
foreach(quote IN LISTS quotes)
  string(REGEX REPLACE "^\"(.*)\"$" "\\1" quoted "${quote}")
  string(FIND "${output}" "${quoted}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the comment quotes ${quote}, which was neither thrown nor logged")
  endif()
endforeach()
if(tag STREQUAL "load refused")
  string(REGEX MATCH "thrown: [^\n]*" thrown "${output}")
  string(FIND "${thrown}" "${keep_${CASE}_MEMBER}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the refusal does not name ${keep_${CASE}_MEMBER}: ${thrown}")
  endif()
endif()
