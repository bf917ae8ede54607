# add_javac_command(<name> <out dir> <stamp> RELEASE <n> SOURCES <file>...
#                   [CLASSPATH <entry>...] [DEPENDS <file>...] [AFTER <target>...])
# Compiles SOURCES into the class directory OUT, touching STAMP, with every
# javac warning an error, as the target NAME; AFTER names the targets of the
# class directories it compiles against. A target that uses OUT or STAMP
# depends on NAME (add_dependencies) besides the file: with the Makefile
# generator each target that lists an output carries its rule, and two such
# targets built side by side would run it twice at once, each removing the
# class directory the other is writing.
include_guard(GLOBAL)

function(add_javac_command name out stamp)
  cmake_parse_arguments(ARG "" "RELEASE" "SOURCES;CLASSPATH;DEPENDS;AFTER" ${ARGN})
  string(REPLACE ";" ":" classpath "${ARG_CLASSPATH}")
  set(classpath_args)
  if(classpath)
    set(classpath_args -cp ${classpath})
  endif()
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
    COMMAND ${Java_JAVAC_EXECUTABLE} --release ${ARG_RELEASE} -Xlint:all -Xlint:-options -Werror
            -encoding UTF-8 ${classpath_args} -d ${out} ${ARG_SOURCES}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${ARG_SOURCES} ${ARG_DEPENDS}
    COMMENT "javac ${out}"
    VERBATIM)
  add_custom_target(${name} DEPENDS ${stamp})
  if(ARG_AFTER)
    add_dependencies(${name} ${ARG_AFTER})
  endif()
endfunction()
