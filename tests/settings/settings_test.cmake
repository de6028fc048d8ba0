# The configure-only test of tests/settings.

# corvanelumedra_settings_test(<name> [TREE <dir>] [FRESH] [ENV <NAME=value>...]
#                              [SET <NAME=value>...] [UNSET <NAME>...] EXPECT <text>... [REJECT <text>])
# A configure of the whole project (configure only, nothing built) in
# <dir> (<name> unless given, then always fresh) below the calling folder's
# build directory, with none of the settings inherited from the environment
# of the test run. Passes when the configure output holds the EXPECT texts,
# in the order given (white space may be a line break, as cmake wraps its
# messages), and no REJECT text (a regular expression). The output ends with
# the #define lines of the settings header that the configure wrote; the
# script beside this file, configure_tree.cmake, checks the EXPECT texts.
function(corvanelumedra_settings_test name)
  cmake_parse_arguments(ARG "FRESH" "TREE;REJECT" "ENV;SET;UNSET;EXPECT" ${ARGN})
  if(NOT ARG_TREE)
    set(ARG_TREE ${name})
    set(ARG_FRESH ON)
  endif()
  # None of the settings (cmake/BuildSettings.cmake) from the test run's
  # environment.
  get_property(unset GLOBAL PROPERTY CorvaneLumedra_SETTINGS)
  list(TRANSFORM unset PREPEND --unset=)
  set(args "")
  if(ARG_FRESH)
    list(APPEND args --fresh)
  endif()
  foreach(setting IN LISTS ARG_SET)
    list(APPEND args -D${setting})
  endforeach()
  foreach(setting IN LISTS ARG_UNSET)
    list(APPEND args -U ${setting})
  endforeach()
  list(JOIN args "|" args)
  list(JOIN ARG_EXPECT "|" expect)
  add_test(NAME settings_${name}
    COMMAND ${CMAKE_COMMAND} -E env ${unset} ${ARG_ENV}
      ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR} -DTREE=${CMAKE_CURRENT_BINARY_DIR}/${ARG_TREE}
      -DGENERATOR=${CMAKE_GENERATOR} "-DARGS=${args}" "-DEXPECT=${expect}"
      -P ${CMAKE_CURRENT_SOURCE_DIR}/configure_tree.cmake)
  # A configure step alone, a second or two.
  set_tests_properties(settings_${name} PROPERTIES TIMEOUT 60)
  if(ARG_REJECT)
    set_tests_properties(settings_${name} PROPERTIES FAIL_REGULAR_EXPRESSION "${ARG_REJECT}")
  endif()
endfunction()
