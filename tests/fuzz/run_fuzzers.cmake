# Configures a clang build of this tree with the fuzz targets (preset fuzz), builds only
# them and runs each one briefly (ctest -L fuzz), as one CTest test.
#   -DSOURCE_DIR= -DBINARY_DIR= [-DFUZZ_SECONDS=10] [-DJOBS=2]
if(NOT JOBS)
  set(JOBS 2)
endif()
if(NOT FUZZ_SECONDS)
  set(FUZZ_SECONDS 10)
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} --preset fuzz -B ${BINARY_DIR}
          -DREDAVIVU_FUZZ_SECONDS=${FUZZ_SECONDS}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configure of ${BINARY_DIR} failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} -j${JOBS} --target redavivu_fuzzers
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "build of ${BINARY_DIR} failed")
endif()
execute_process(
  COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${BINARY_DIR} -L fuzz -j${JOBS} --output-on-failure
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "fuzz runs of ${BINARY_DIR} failed")
endif()
