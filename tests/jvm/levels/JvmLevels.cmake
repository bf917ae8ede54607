# Levels of the JVM suite: every VM registered as jvm.<name> runs again as
# jvm_<level>.<name> (add_jvm_run in ../CMakeLists.txt), with the same
# classes, against the same native libraries (JVM_NATIVE_TARGETS) built in
# the nested tree of the level (../../CMakeLists.txt):
#   asan_ubsan  HotSpot, with AddressSanitizer and UndefinedBehaviorSanitizer
#               in the bridge, the substitutes and the probe
#   aarch64     Debian's arm64 OpenJDK 17 under qemu-aarch64, with the AArch64
#               build (Android's jni.h) of all of them
# A level's settings:
#   JVM_LEVEL_<level>_{TREE,JAVA,EMULATOR,ENVIRONMENT,JVM_ARGS,FIXTURES,LIBRARY_PATH}
#   and JVM_LEVEL_<level>_JUNIT_TIMEOUT, each JUnit method's time (the host's:
#   REDAVIVU_JUNIT_TIMEOUT) scaled to the level's slower VM.
set(JVM_LEVELS)
if(asan_ubsan IN_LIST REDAVIVU_NESTED_TREES)
  list(APPEND JVM_LEVELS asan_ubsan)
  set(JVM_LEVEL_asan_ubsan_TREE asan_ubsan)
  set(JVM_LEVEL_asan_ubsan_JAVA ${Java_JAVA_EXECUTABLE})
  # The tree is built by gcc, whose ASan runtime must come first in the VM.
  execute_process(COMMAND gcc -print-file-name=libasan.so OUTPUT_VARIABLE asan_runtime
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  # HotSpot takes SIGSEGV for itself (null checks, safepoints), runs threads
  # on small stacks of its own, and keeps allocations to the end that would
  # read as leaks. A report fails the run (RunJvm.cmake).
  set(JVM_LEVEL_asan_ubsan_ENVIRONMENT
      LD_PRELOAD=${asan_runtime}
      "ASAN_OPTIONS=handle_segv=0:allow_user_segv_handler=1:detect_leaks=0:use_sigaltstack=0:suppressions=${CMAKE_CURRENT_LIST_DIR}/asan_suppressions.txt"
      UBSAN_OPTIONS=print_stacktrace=1)
  set(JVM_LEVEL_asan_ubsan_FIXTURES nested_asan_ubsan)
  set(JVM_LEVEL_asan_ubsan_JUNIT_TIMEOUT 3m)
endif()
if(aarch64 IN_LIST REDAVIVU_NESTED_TREES)
  list(APPEND JVM_LEVELS aarch64)
  # The guest's root: the arm64 JRE with the cross toolchain's C and C++
  # runtime, prepared once per build tree (the fixture arm64_jdk).
  set(arm64_root ${REDAVIVU_NESTED_DIR}/arm64-jdk)
  add_test(NAME prepare_arm64_jdk
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/prepare_arm64_jdk.sh ${arm64_root})
  set_tests_properties(prepare_arm64_jdk PROPERTIES LABELS nested TIMEOUT 600 COST 1000
                       FIXTURES_SETUP arm64_jdk)
  set(JVM_LEVEL_aarch64_TREE aarch64)
  set(JVM_LEVEL_aarch64_EMULATOR qemu-aarch64 -L ${arm64_root})
  set(JVM_LEVEL_aarch64_JAVA ${arm64_root}/usr/lib/jvm/java-17-openjdk-arm64/bin/java)
  # Under emulation the optimising compiler and parallel GC threads cost far
  # more than they save (half the CPU time of a run); neither changes what
  # JNI sees.
  set(JVM_LEVEL_aarch64_JVM_ARGS -XX:TieredStopAtLevel=1 -XX:+UseSerialGC)
  set(JVM_LEVEL_aarch64_FIXTURES nested_aarch64 arm64_jdk)
  set(JVM_LEVEL_aarch64_JUNIT_TIMEOUT 10m)
endif()
foreach(level ${JVM_LEVELS})
  set(dirs)
  foreach(target ${JVM_NATIVE_TARGETS})
    get_target_property(dir ${target} BINARY_DIR)
    file(RELATIVE_PATH dir ${PROJECT_BINARY_DIR} ${dir})
    list(APPEND dirs ${REDAVIVU_NESTED_DIR}/${JVM_LEVEL_${level}_TREE}/${dir})
  endforeach()
  string(REPLACE ";" ":" JVM_LEVEL_${level}_LIBRARY_PATH "${dirs}")
endforeach()
