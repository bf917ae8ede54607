# Runs one JVM under -Xcheck:jni and fails when the program fails or the VM
# reports a JNI misuse.
#   -DJAVA= -DCLASSPATH=<a:b> -DLIBRARY_PATH=<a:b> -DLOG=<file>
#   and either -DSELECT=<class,class> (JUnit classes) or -DMAIN=<class>
#   [-DJVM_ARGS=<a|b>] [-DPROGRAM_ARGS=<a|b>] [-DTEST_TIMEOUT=<JUnit duration, e.g. 60s>]
#
# The whole output (stdout and stderr interleaved) is printed and kept in LOG.
string(REPLACE "|" ";" jvm_args "${JVM_ARGS}")
string(REPLACE "|" ";" program_args "${PROGRAM_ARGS}")

if(SELECT)
  string(REPLACE "," ";" classes "${SELECT}")
  set(program org.junit.platform.console.ConsoleLauncher --disable-banner --disable-ansi-colors
              --details=tree --fail-if-no-tests)
  foreach(class ${classes})
    list(APPEND program --select-class ${class})
  endforeach()
  # A test past its time fails with its name; in a separate thread, so that
  # one stuck in a native call cannot hold up the rest.
  if(TEST_TIMEOUT)
    list(APPEND program --config=junit.jupiter.execution.timeout.default=${TEST_TIMEOUT}
         --config=junit.jupiter.execution.timeout.thread.mode.default=SEPARATE_THREAD)
  endif()
elseif(MAIN)
  set(program ${MAIN})
else()
  message(FATAL_ERROR "RunJvm: give SELECT or MAIN")
endif()

# The bridge finds its engine and log libraries through the loader's path.
if(DEFINED ENV{LD_LIBRARY_PATH} AND NOT "$ENV{LD_LIBRARY_PATH}" STREQUAL "")
  set(ENV{LD_LIBRARY_PATH} "${LIBRARY_PATH}:$ENV{LD_LIBRARY_PATH}")
else()
  set(ENV{LD_LIBRARY_PATH} "${LIBRARY_PATH}")
endif()

# The log's directory exists before the program runs, whichever test of a
# fresh build comes first: the demo writes its WAV file there.
get_filename_component(log_dir ${LOG} DIRECTORY)
file(MAKE_DIRECTORY ${log_dir})

execute_process(
  COMMAND ${JAVA} -Xcheck:jni ${jvm_args} -Djava.library.path=${LIBRARY_PATH} -cp ${CLASSPATH}
          ${program} ${program_args}
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output
  RESULT_VARIABLE status)
file(WRITE ${LOG} "${output}")
execute_process(COMMAND ${CMAKE_COMMAND} -E cat ${LOG})

if(NOT status EQUAL 0)
  message(FATAL_ERROR "JVM exited with ${status} (output in ${LOG})")
endif()
string(REGEX MATCH "(WARNING|FATAL ERROR) in native method[^\n]*" jni_misuse "${output}")
if(jni_misuse)
  message(FATAL_ERROR "-Xcheck:jni reported: ${jni_misuse} (output in ${LOG})")
endif()
