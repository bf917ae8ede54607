# Configures a clang build of this tree with the fuzz targets, builds only
# them and runs each one briefly (ctest -L fuzz), as one CTest test.
#   -DSOURCE_DIR= -DBINARY_DIR= [-DFUZZ_SECONDS=10] [-DJOBS=2]
if(NOT JOBS)
  set(JOBS 2)
endif()
if(NOT FUZZ_SECONDS)
  set(FUZZ_SECONDS 10)
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} -DREDAVIVU_UNIT_ONLY=ON
          -DREDAVIVU_FUZZ=ON -DREDAVIVU_SANITIZE=address,undefined -DCMAKE_BUILD_TYPE=RelWithDebInfo
          -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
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
