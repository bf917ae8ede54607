# Runs one JVM under -Xcheck:jni and fails when the program fails, the VM
# reports a JNI misuse or a sanitizer reports an error.
#   -DJAVA= -DCLASSPATH=<a:b> -DLIBRARY_PATH=<a:b> -DLOG=<file>
#   and either -DSELECT=<class,class> (JUnit classes) or -DMAIN=<class>
#   [-DJVM_ARGS=<a|b>] [-DPROGRAM_ARGS=<a|b>] [-DTEST_TIMEOUT=<JUnit duration, e.g. 60s>]
#   [-DENVIRONMENT=<VAR=value|...>]  more environment for the VM
#   [-DEMULATOR=<command|arg|...>]   runs JAVA under a user-mode emulator,
#                                    which gets the VM's environment as -E
#   [-DWORK_DIR=<dir>]               the VM's working directory (made anew)
#   -DLAUNCHER_CLASSES=<dir> [-DCLASS_LOADER=app|system]
#     app (the default): CLASSPATH is loaded by a class loader of its own
#     below the platform class loader, as Android loads an app
#     (com.qvsdk.launch.AppClassLoaderMain, from LAUNCHER_CLASSES, is all the
#     VM's -cp holds); system: CLASSPATH is the VM's -cp
#
# The whole output (stdout and stderr interleaved) is printed as it comes, so
# that a VM killed at ctest's time limit still shows how far it got (JUnit
# prints each test as it starts and as it ends), and kept in LOG.
string(REPLACE "|" ";" jvm_args "${JVM_ARGS}")
string(REPLACE "|" ";" program_args "${PROGRAM_ARGS}")
string(REPLACE "|" ";" environment "${ENVIRONMENT}")
string(REPLACE "|" ";" emulator "${EMULATOR}")

if(SELECT)
  string(REPLACE "," ";" classes "${SELECT}")
  set(program org.junit.platform.console.ConsoleLauncher --disable-banner --disable-ansi-colors
              --details=flat --fail-if-no-tests)
  foreach(class ${classes})
    list(APPEND program --select-class ${class})
  endforeach()
  # A test past its time fails with its name; in a separate thread, so that
  # one stuck in a native call cannot hold up the rest.
  # The dynamic tests, which JUnit does not time, get the same limit
  # (TimedDynamicTest).
  if(TEST_TIMEOUT)
    list(APPEND program --config=junit.jupiter.execution.timeout.default=${TEST_TIMEOUT}
         --config=junit.jupiter.execution.timeout.thread.mode.default=SEPARATE_THREAD)
    list(APPEND jvm_args -Dredavivu.testTimeout=${TEST_TIMEOUT})
  endif()
elseif(MAIN)
  set(program ${MAIN})
else()
  message(FATAL_ERROR "RunJvm: give SELECT or MAIN")
endif()

# The bridge finds its engine and log libraries through the loader's path.
# An emulated VM gets only the guest's libraries there: the host's path
# names host libraries.
if(emulator)
  list(APPEND environment LD_LIBRARY_PATH=${LIBRARY_PATH})
elseif(DEFINED ENV{LD_LIBRARY_PATH} AND NOT "$ENV{LD_LIBRARY_PATH}" STREQUAL "")
  list(APPEND environment "LD_LIBRARY_PATH=${LIBRARY_PATH}:$ENV{LD_LIBRARY_PATH}")
else()
  list(APPEND environment LD_LIBRARY_PATH=${LIBRARY_PATH})
endif()
if(emulator)
  set(launcher ${emulator})
  foreach(variable ${environment})
    list(APPEND launcher -E ${variable})
  endforeach()
else()
  set(launcher ${CMAKE_COMMAND} -E env ${environment})
endif()

# The log's directory exists before the program runs, whichever test of a
# fresh build comes first; files the program writes go to its working
# directory.
get_filename_component(log_dir ${LOG} DIRECTORY)
file(MAKE_DIRECTORY ${log_dir})
set(work_dir_args)
if(WORK_DIR)
  file(REMOVE_RECURSE ${WORK_DIR})
  file(MAKE_DIRECTORY ${WORK_DIR})
  set(work_dir_args WORKING_DIRECTORY ${WORK_DIR})
endif()

if(CLASS_LOADER STREQUAL "system")
  set(class_path_args -cp ${CLASSPATH})
elseif(NOT CLASS_LOADER OR CLASS_LOADER STREQUAL "app")
  set(class_path_args -cp ${LAUNCHER_CLASSES} com.qvsdk.launch.AppClassLoaderMain ${CLASSPATH})
else()
  message(FATAL_ERROR "RunJvm: CLASS_LOADER is app or system, not ${CLASS_LOADER}")
endif()
set(command ${launcher} ${JAVA} -Xcheck:jni ${jvm_args} -Djava.library.path=${LIBRARY_PATH}
            ${class_path_args} ${program} ${program_args})
execute_process(
  COMMAND ${command}
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output
  ECHO_OUTPUT_VARIABLE ECHO_ERROR_VARIABLE
  RESULT_VARIABLE status ${work_dir_args})
list(JOIN command " " command_line)
file(WRITE ${LOG} "${output}\n(in ${WORK_DIR}: ${command_line})\n")
message("(in ${WORK_DIR}: ${command_line})")

if(NOT status EQUAL 0)
  message(FATAL_ERROR "JVM exited with ${status} (output in ${LOG})")
endif()
string(REGEX MATCH "(WARNING|FATAL ERROR) in native method[^\n]*" jni_misuse "${output}")
if(jni_misuse)
  message(FATAL_ERROR "-Xcheck:jni reported: ${jni_misuse} (output in ${LOG})")
endif()
# AddressSanitizer's report, and UndefinedBehaviorSanitizer's (which may
# go on after it when it is built to recover).
string(REGEX MATCH "ERROR: [A-Za-z]+Sanitizer[^\n]*|[^\n]*: runtime error: [^\n]*" sanitizer_report
       "${output}")
if(sanitizer_report)
  message(FATAL_ERROR "sanitizer reported: ${sanitizer_report} (output in ${LOG})")
endif()
