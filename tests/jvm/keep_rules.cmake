# keep_rule.<case>: one test per rule of java/consumer-rules.pro, which leaves
# that rule out, shrinks with the shrunk jar's options and checks the outcome
# that the rule's comment promises (cmake/KeepRuleCase.cmake). Included by
# shipped.cmake, which defines shrink_options; HotSpot only: what a missing
# member does is the same at every level. The shrunk app is loaded as Android
# loads an app: by a class loader of its own (RunJvm.cmake's default).
include(cmake/KeepRules.cmake)
set(keep_rules_file ${PROJECT_SOURCE_DIR}/java/consumer-rules.pro)
read_keep_rules(${keep_rules_file} keep)
shrink_options(keep_rule_options %OUTJAR% %RULES%)
foreach(case ${keep_CASES})
  add_test(NAME keep_rule.${case}
           COMMAND ${CMAKE_COMMAND} -DRULES=${keep_rules_file} -DCASE=${case}
                   -DPROGUARD=${REDAVIVU_PROGUARD} "-DSHRINK_OPTIONS=${keep_rule_options}"
                   -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/keep_rules/${case}
                   -DJAVA=${Java_JAVA_EXECUTABLE} -DLIBRARY_PATH=${JVM_LIBRARY_PATH}
                   -DLAUNCHER_CLASSES=${LAUNCHER_CLASSES}
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/KeepRuleCase.cmake)
  set_tests_properties(keep_rule.${case} PROPERTIES LABELS "jvm;keep_rules" TIMEOUT 300)
endforeach()
