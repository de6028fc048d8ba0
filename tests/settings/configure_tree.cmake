# cmake -DSOURCE=<dir> -DTREE=<dir> -DGENERATOR=<name> [-DARGS=<arg>|<arg>...] -P configure_tree.cmake
# Configures the project in TREE (its output is this script's), then shows
# the settings header it wrote: the values that reached the build, which
# the configure step itself does not show for the secret settings.
string(REPLACE "|" ";" args "${ARGS}")
# Both streams into one variable keep their lines in the order written.
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -G ${GENERATOR} -B ${TREE} ${args}
  RESULT_VARIABLE rc OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the configure step failed (${rc})")
endif()
file(STRINGS ${TREE}/settings/build_settings.h settings REGEX "^#define ")
list(JOIN settings "\n" settings)
message("${TREE}/settings/build_settings.h:\n${settings}")
