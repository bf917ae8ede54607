# The SDK as it ships, included by CMakeLists.txt once the substitutes and the
# probe are there.
#
#   sdk-classes.jar      the SDK classes (java/) as one jar: the class files of the AAR's
#                        classes.jar (tests/check_aar.sh compares them)
#   java8-library.jar    the Java 8 platform's class signatures, taken from this
#                        JDK's lib/ct.sym (shrunk/Java8ClassLibrary.java):
#                        Debian's ProGuard 6.2.2 reads no class file newer than
#                        Java 14 and so none of JDK 17's own
#   shrunk.jar           sdk-classes.jar, the demo and the app of shrunk/src
#                        (with the probe), shrunk and obfuscated together by
#                        ProGuard under java/consumer-rules.pro (the AAR's
#                        proguard.txt) and shrunk/app-rules.pro
#   shrunk-miskept.jar   the same under rules that miss one field: the control

set(SDK_JAR ${CMAKE_CURRENT_BINARY_DIR}/sdk-classes.jar)
add_custom_command(
  OUTPUT ${SDK_JAR}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${SDK_JAR}
  COMMAND ${Java_JAR_EXECUTABLE} --create --file ${SDK_JAR} -C ${SDK_CLASSES} .
  DEPENDS ${SDK_STAMP}
  COMMENT "jar ${SDK_JAR}"
  VERBATIM)
add_custom_target(sdk_jar ALL DEPENDS ${SDK_JAR})
add_dependencies(sdk_jar redavivu_sdk_classes)

# The SDK's classes as they ship in the AAR: loaded, bound and driven through an instance's
# lifecycle from the jar.
add_jvm_test(NAME aar_classes CLASSES com.qvsdk.test.LifecycleTest SDK ${SDK_JAR})

find_program(REDAVIVU_PROGUARD proguard DOC "ProGuard (Debian package proguard-cli)")
if(NOT REDAVIVU_PROGUARD)
  # Not a reason to refuse the build: the simulated call needs no shrinker.
  message(STATUS "ProGuard not found (apt-get install proguard-cli): jvm.shrunk fails")
  add_test(NAME jvm.shrunk
           COMMAND sh -c "echo 'proguard not found: apt-get install proguard-cli' >&2; exit 1")
  set_tests_properties(jvm.shrunk PROPERTIES LABELS jvm)
  return()
endif()

set(JAVA8_LIBRARY_JAR ${CMAKE_CURRENT_BINARY_DIR}/java8-library.jar)
add_custom_command(
  OUTPUT ${JAVA8_LIBRARY_JAR}
  COMMAND ${Java_JAVA_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/shrunk/Java8ClassLibrary.java
          ${JAVA8_LIBRARY_JAR}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/shrunk/Java8ClassLibrary.java
  COMMENT "Java 8 class library for ProGuard"
  VERBATIM)
# One target owns the jar: both shrunk jars are built from it.
add_custom_target(java8_library_jar DEPENDS ${JAVA8_LIBRARY_JAR})

# The app: Java 8, with the probe that it drives the substitute engine through.
set(SHRUNK_APP_CLASSES ${JVM_CLASSES_DIR}/shrunk-app)
file(GLOB_RECURSE shrunk_app_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/shrunk/src/*.java)
add_javac_command(jvm_shrunk_app_classes ${SHRUNK_APP_CLASSES} ${JVM_CLASSES_DIR}/shrunk-app.stamp
                  RELEASE 8
                  SOURCES ${shrunk_app_sources}
                          ${CMAKE_CURRENT_SOURCE_DIR}/src/com/qvsdk/test/EngineProbe.java
                  CLASSPATH ${SDK_CLASSES} ${REDAVIVU_JUNIT_JAR}
                  DEPENDS ${SDK_STAMP} AFTER redavivu_sdk_classes)

# ProGuard's options that shrink sdk-classes.jar, the demo and the app under the SDK rules file
# RULES into JAR, into OUT as a|b|... for Shrink.cmake.
function(shrink_options out jar rules)
  set(args
      -injars ${SDK_JAR} -injars ${DEMO_CLASSES} -injars ${SHRUNK_APP_CLASSES}
      -outjars ${jar}
      -libraryjars ${JAVA8_LIBRARY_JAR}
      -libraryjars "${REDAVIVU_JUNIT_JAR}(!module-info.class,!META-INF/**)"
      -include ${rules}
      -include ${CMAKE_CURRENT_SOURCE_DIR}/shrunk/app-rules.pro
      -printmapping ${jar}.mapping.txt)
  string(REPLACE ";" "|" args "${args}")
  set(${out} "${args}" PARENT_SCOPE)
endfunction()

# Shrinks sdk-classes.jar, the demo and the app under the SDK rules file RULES into JAR, as the
# target NAME.
function(add_shrunk_jar name jar rules)
  shrink_options(args ${jar} ${rules})
  add_custom_command(
    OUTPUT ${jar}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${jar}
    COMMAND ${CMAKE_COMMAND} -DPROGUARD=${REDAVIVU_PROGUARD} "-DARGS=${args}"
            -DLOG=${jar}.proguard.log
            -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/Shrink.cmake
    DEPENDS ${SDK_JAR} ${DEMO_STAMP} ${JVM_CLASSES_DIR}/shrunk-app.stamp
            ${JAVA8_LIBRARY_JAR} ${rules} ${CMAKE_CURRENT_SOURCE_DIR}/shrunk/app-rules.pro
            ${CMAKE_CURRENT_SOURCE_DIR}/cmake/Shrink.cmake
    COMMENT "ProGuard ${jar}"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${jar})
  add_dependencies(${name} sdk_jar redavivu_demo_classes jvm_shrunk_app_classes java8_library_jar)
endfunction()

set(SHRUNK_JAR ${CMAKE_CURRENT_BINARY_DIR}/shrunk.jar)
add_shrunk_jar(shrunk_jar ${SHRUNK_JAR} ${PROJECT_SOURCE_DIR}/java/consumer-rules.pro)

# The control: the rules with one change that still reads well but keeps nothing (a modifier
# the field lacks, so the rule matches no member). The same app must then fail to load, or the
# tests of the shrunk jar show nothing.
set(rules ${PROJECT_SOURCE_DIR}/java/consumer-rules.pro)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${rules})
file(READ ${rules} rules_text)
set(kept_field "public static int localNetType;")
string(REPLACE "${kept_field}" "public static final int localNetType;" miskept_text "${rules_text}")
set(MISKEPT_RULES ${CMAKE_CURRENT_BINARY_DIR}/consumer-rules-miskept.pro)
file(WRITE ${MISKEPT_RULES} "${miskept_text}")
set(MISKEPT_JAR ${CMAKE_CURRENT_BINARY_DIR}/shrunk-miskept.jar)
add_shrunk_jar(shrunk_miskept_jar ${MISKEPT_JAR} ${MISKEPT_RULES})

# What the library looks up survived the shrinker: the app's load, instance and parameter
# exchange, and the demo's simulated call, both from the shrunk jar.
add_jvm_run(NAME jvm.shrunk CLASSPATH "${SHRUNK_JAR}:${REDAVIVU_JUNIT_JAR}"
            RUN_ARGS -DSELECT=com.example.app.ShrunkSdkTest)
set(shrunk_demo_args --seconds 1 --unpaced --output demo.wav)
string(REPLACE ";" "|" shrunk_demo_args "${shrunk_demo_args}")
add_jvm_run(NAME jvm.shrunk_demo CLASSPATH ${SHRUNK_JAR}
            RUN_ARGS -DMAIN=com.qvsdk.demo.SimulatedCallMain "-DPROGRAM_ARGS=${shrunk_demo_args}")

# The control: its load fails for the field the rule no longer keeps.
add_jvm_run(NAME jvm.shrunk_miskept CLASSPATH "${MISKEPT_JAR}:${REDAVIVU_JUNIT_JAR}"
            RUN_ARGS -DSELECT=com.example.app.ShrunkSdkTest)
if(rules_text STREQUAL miskept_text)
  set(miskept_expected "the control's rule '${kept_field}' is no longer in ${rules}")
else()
  set(miskept_expected "NoSuchFieldError: localNetType")
endif()
set_jvm_run_properties(jvm.shrunk_miskept PROPERTIES PASS_REGULAR_EXPRESSION "${miskept_expected}")

# Each keep rule left out in turn: the outcome its comment promises (keep_rules.cmake).
include(keep_rules.cmake)
