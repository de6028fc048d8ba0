# cmake -DSOURCE=<dir> -DTREE=<dir> -DGENERATOR=<name> [-DARGS=<arg>|<arg>...]
#       [-DEXPECT=<text>|<text>...] -P configure_tree.cmake
# Configures the project in TREE (its output is this script's), then shows
# the settings header it wrote: the values that reached the build, which
# the configure step itself does not show for the secret settings. Fails
# unless that output holds each EXPECT text, in the order given; white space
# in a text matches any white space (cmake wraps its messages). The texts
# are found by plain search, one after the other: a regular expression over
# the whole output would backtrack for minutes on a long one.
string(REPLACE "|" ";" args "${ARGS}")
# Both streams into one variable keep their lines in the order written.
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -G ${GENERATOR} -B ${TREE} ${args}
  RESULT_VARIABLE rc OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT rc EQUAL 0)
  string(APPEND output "the configure step failed (${rc})\n")
endif()
if(EXISTS ${TREE}/settings/build_settings.h)
  file(STRINGS ${TREE}/settings/build_settings.h settings REGEX "^#define ")
  list(JOIN settings "\n" settings)
  string(APPEND output "${TREE}/settings/build_settings.h:\n${settings}\n")
endif()
message("${output}")

string(REGEX REPLACE "[ \t\r\n]+" " " rest "${output}")
string(REPLACE "|" ";" expect "${EXPECT}")
foreach(text IN LISTS expect)
  string(REGEX REPLACE "[ \t\r\n]+" " " text "${text}")
  string(FIND "${rest}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "expected, after the texts before it: ${text}")
  endif()
  string(LENGTH "${text}" length)
  math(EXPR at "${at} + ${length}")
  string(SUBSTRING "${rest}" ${at} -1 rest)
endforeach()
