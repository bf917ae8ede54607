# Locates jni.h (and jni_md.h) for the target.
#   REDAVIVU_JNI_INCLUDE_DIRS  include directories for JNI
if(ANDROID)
  # The NDK sysroot carries jni.h.
  set(REDAVIVU_JNI_INCLUDE_DIRS "")
elseif(REDAVIVU_JNI_INCLUDE_DIR)
  set(REDAVIVU_JNI_INCLUDE_DIRS "${REDAVIVU_JNI_INCLUDE_DIR}")
else()
  find_package(JNI REQUIRED COMPONENTS JVM)
  set(REDAVIVU_JNI_INCLUDE_DIRS ${JAVA_INCLUDE_PATH} ${JAVA_INCLUDE_PATH2})
endif()
add_library(redavivu_jni_headers INTERFACE)
target_include_directories(redavivu_jni_headers SYSTEM INTERFACE ${REDAVIVU_JNI_INCLUDE_DIRS})
