# Configures a nested tree of this source tree (a sanitizer variant or a
# cross build) with its configure preset (CMakePresets.json), and builds it,
# as one CTest test.
#   -DSOURCE_DIR= -DBINARY_DIR= -DPRESET= [-DJOBS=2]
if(NOT JOBS)
  set(JOBS 2)
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} --preset ${PRESET} -B ${BINARY_DIR}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configure of ${BINARY_DIR} failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} -j${JOBS} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "build of ${BINARY_DIR} failed")
endif()
