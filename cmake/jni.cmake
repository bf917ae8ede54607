# Locates jni.h (and jni_md.h) for the target.
#   REDAVIVU_JNI_INCLUDE_DIRS  include directories for JNI
if(ANDROID)
  # The NDK sysroot carries jni.h.
  set(REDAVIVU_JNI_INCLUDE_DIRS "")
elseif(REDAVIVU_JNI_INCLUDE_DIR)
  set(REDAVIVU_JNI_INCLUDE_DIRS "${REDAVIVU_JNI_INCLUDE_DIR}")
else()
  # The JDK that javac belongs to.
  if(NOT REDAVIVU_JDK_HOME)
    if(DEFINED ENV{JAVA_HOME})
      set(jdk_home "$ENV{JAVA_HOME}")
    else()
      find_program(REDAVIVU_JAVAC javac REQUIRED)
      file(REAL_PATH "${REDAVIVU_JAVAC}" javac_path)
      get_filename_component(jdk_home "${javac_path}/../.." ABSOLUTE)
    endif()
    set(REDAVIVU_JDK_HOME "${jdk_home}" CACHE PATH "JDK whose jni.h the build uses")
  endif()
  find_path(REDAVIVU_JDK_JNI_H jni.h PATHS "${REDAVIVU_JDK_HOME}/include" NO_DEFAULT_PATH REQUIRED)
  set(REDAVIVU_JNI_INCLUDE_DIRS ${REDAVIVU_JDK_JNI_H} ${REDAVIVU_JDK_JNI_H}/linux)
endif()
add_library(redavivu_jni_headers INTERFACE)
target_include_directories(redavivu_jni_headers SYSTEM INTERFACE ${REDAVIVU_JNI_INCLUDE_DIRS})
