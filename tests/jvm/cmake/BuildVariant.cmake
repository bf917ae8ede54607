# Builds the class directory of one classpath variant: the SDK classes with
# some classes replaced or removed.
#   -DJAVAC= -DSDK_CLASSES=<dir> -DVARIANT_DIR=<dir> -DOUT_DIR=<dir> -DSTAMP=<file>
#
# VARIANT_DIR is a Java source root. Each class it holds replaces the SDK's
# class of the same name (nested classes included); each fully qualified
# class name listed in VARIANT_DIR/omit.txt (one a line, # starts a comment)
# is removed without replacement.
file(REMOVE_RECURSE ${OUT_DIR})
file(COPY ${SDK_CLASSES}/ DESTINATION ${OUT_DIR})

file(GLOB_RECURSE sources RELATIVE ${VARIANT_DIR} ${VARIANT_DIR}/*.java)
set(removed)
foreach(source ${sources})
  string(REGEX REPLACE "\\.java$" "" class_path ${source})
  list(APPEND removed ${class_path})
endforeach()
if(EXISTS ${VARIANT_DIR}/omit.txt)
  file(STRINGS ${VARIANT_DIR}/omit.txt lines)
  foreach(line ${lines})
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line)
      string(REPLACE "." "/" class_path ${line})
      list(APPEND removed ${class_path})
    endif()
  endforeach()
endif()

foreach(class_path ${removed})
  if(NOT EXISTS ${OUT_DIR}/${class_path}.class)
    message(FATAL_ERROR "${VARIANT_DIR}: no SDK class ${class_path} to replace or remove")
  endif()
  file(GLOB class_files ${OUT_DIR}/${class_path}.class ${OUT_DIR}/${class_path}$*.class)
  file(REMOVE ${class_files})
endforeach()

if(sources)
  list(TRANSFORM sources PREPEND ${VARIANT_DIR}/)
  execute_process(
    COMMAND ${JAVAC} --release 8 -Xlint:all -Xlint:-options -Werror -encoding UTF-8
            -cp ${OUT_DIR} -d ${OUT_DIR} ${sources}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "javac failed for ${VARIANT_DIR}")
  endif()
endif()
file(TOUCH ${STAMP})
