# Configures, builds and runs the unit tests of a nested build of this tree
# (a sanitizer variant or a cross build), as one CTest test.
#   -DSOURCE_DIR= -DBINARY_DIR= [-DCONFIGURE_ARGS=a|b|c] [-DTEST_LABEL=unit]
#   [-DCTEST_ARGS=...] [-DJOBS=2]
string(REPLACE "|" ";" CONFIGURE_ARGS "${CONFIGURE_ARGS}")
if(NOT JOBS)
  set(JOBS 2)
endif()
if(NOT TEST_LABEL)
  set(TEST_LABEL unit)
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} -DREDAVIVU_UNIT_ONLY=ON
          ${CONFIGURE_ARGS}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configure of ${BINARY_DIR} failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} -j${JOBS} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "build of ${BINARY_DIR} failed")
endif()
execute_process(
  COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${BINARY_DIR} -L ${TEST_LABEL} -j${JOBS}
          --output-on-failure ${CTEST_ARGS}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tests of ${BINARY_DIR} failed")
endif()
