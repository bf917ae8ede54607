# The JVM runs' class loader, shown to matter, as the compile checks show
# theirs: a bridge whose message upcall looks up the proxy class with
# FindClass on the engine thread. On a device that thread's FindClass sees
# only the system class loader and finds no SDK class; so it must here, where
# every JVM run loads the SDK from a class loader of its own.
#
#   libvlix_redavivu.so in planted_engine_thread_lookup/: the bridge's
#       sources, with that one upcall changed in a copy of audio_client.cpp
#   jvm.planted_engine_thread_lookup: UpcallsTest against it, as every JVM
#       run loads classes; passes only when the message from a fresh native
#       thread does not reach Java
#   jvm.planted_engine_thread_lookup_classpath: the same with the classes on
#       the VM's -cp, where the lookup succeeds; passes as UpcallsTest does
set(planted_dir ${CMAKE_CURRENT_BINARY_DIR}/planted_engine_thread_lookup)
get_target_property(bridge_dir vlix_redavivu SOURCE_DIR)
set(upcall_source audio_client.cpp)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${bridge_dir}/${upcall_source})
file(READ ${bridge_dir}/${upcall_source} upcall_text)
set(msg_upcall [=[
void AudioClient::mediaMsgCallBack(int message) {
  sendEvent("mediaMsgCallBack", mMsgCallBack, message);
}]=])
set(planted_msg_upcall [=[
void AudioClient::mediaMsgCallBack(int message) {
  upcall::toJava("mediaMsgCallBack", mJniProxyObj, [&](JNIEnv* env, jobject proxy) {
    jclass proxyClass = env->FindClass("com/qvsdk/mobile/mediasdk/QVMediaJniProxy");
    if (proxyClass == nullptr) return;
    env->CallVoidMethod(proxy, env->GetMethodID(proxyClass, "onMsgCallBack", "(I)V"), message);
    env->DeleteLocalRef(proxyClass);
  });
}]=])
string(REPLACE "${msg_upcall}" "${planted_msg_upcall}" planted_text "${upcall_text}")
# Rewritten only when it changes, so that a configure alone rebuilds nothing.
file(WRITE ${planted_dir}/src/${upcall_source}.new "${planted_text}")
configure_file(${planted_dir}/src/${upcall_source}.new ${planted_dir}/src/${upcall_source} COPYONLY)

get_target_property(bridge_sources vlix_redavivu SOURCES)
list(REMOVE_ITEM bridge_sources ${upcall_source})
list(TRANSFORM bridge_sources PREPEND ${bridge_dir}/)
add_library(vlix_redavivu_planted_lookup SHARED ${bridge_sources}
            ${planted_dir}/src/${upcall_source})
# Built as the bridge is: its include directories, compile and link options.
target_include_directories(vlix_redavivu_planted_lookup PRIVATE
                           $<TARGET_PROPERTY:vlix_redavivu,INCLUDE_DIRECTORIES>)
target_compile_options(vlix_redavivu_planted_lookup PRIVATE
                       $<TARGET_PROPERTY:vlix_redavivu,COMPILE_OPTIONS>)
target_link_options(vlix_redavivu_planted_lookup PRIVATE
                    $<TARGET_PROPERTY:vlix_redavivu,LINK_OPTIONS>)
target_link_libraries(vlix_redavivu_planted_lookup PRIVATE
                      redavivu_jni_headers redavivu_native_headers vlix_audiosdk qvsub_log)
set_target_properties(vlix_redavivu_planted_lookup PROPERTIES
  OUTPUT_NAME vlix_redavivu LIBRARY_OUTPUT_DIRECTORY ${planted_dir}
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON SKIP_BUILD_RPATH ON)

set(planted_runs planted_engine_thread_lookup app planted_engine_thread_lookup_classpath system)
while(planted_runs)
  list(POP_FRONT planted_runs name class_loader)
  _add_jvm_level_run(NAME jvm.${name} JAVA ${Java_JAVA_EXECUTABLE}
                     JUNIT_TIMEOUT ${REDAVIVU_JUNIT_TIMEOUT}
                     LIBRARY_PATH ${planted_dir}:${JVM_LIBRARY_PATH} CLASS_LOADER ${class_loader}
                     CLASSPATH ${TEST_CLASSES}:${SDK_CLASSES}:${DEMO_CLASSES}:${REDAVIVU_JUNIT_JAR}
                     JVM_ARGS -Dredavivu.sourceDir=${PROJECT_SOURCE_DIR}
                     RUN_ARGS -DSELECT=com.qvsdk.test.UpcallsTest)
  set_tests_properties(jvm.${name} PROPERTIES LABELS jvm TIMEOUT 300)
endwhile()
if(planted_text STREQUAL upcall_text)
  set(planted_expected "the planted upcall's line '${msg_upcall}' is no longer in ${upcall_source}")
else()
  set(planted_expected "expected: <\\[onMsgCallBack\\(-5\\)\\]> but was: <\\[\\]>")
endif()
set_tests_properties(jvm.planted_engine_thread_lookup PROPERTIES
                     PASS_REGULAR_EXPRESSION "${planted_expected}")
