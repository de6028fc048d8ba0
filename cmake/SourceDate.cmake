# What the build says of its sources and its time, for reproducible output:
#   CorvaneLumedra_SOURCE_COMMIT       the commit this tree was built from
#                                      ("+ uncommitted changes" where the tree
#                                      differs from it), or empty
#   CorvaneLumedra_SOURCE_COMMIT_DATE  that commit's date, for BUILDINFO.txt
#   CorvaneLumedra_SOURCE_DATE_EPOCH   the time stamps of the build: from
#                                      SOURCE_DATE_EPOCH if the builder sets
#                                      it, else the commit's time, else the
#                                      release date in VERSION
#                                      (CorvaneLumedra_RELEASE_DATE)
# The commit is taken only from a checkout of this tree itself: git looks
# upward, and a copy of the tree inside another repository (a source
# archive unpacked in one) must not take that repository's commit. Every
# commit or checkout configures again.
set(CorvaneLumedra_SOURCE_COMMIT "")
set(CorvaneLumedra_SOURCE_COMMIT_DATE "")
set(commit_time "")
execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} rev-parse --show-toplevel
  OUTPUT_VARIABLE toplevel OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
file(REAL_PATH ${PROJECT_SOURCE_DIR} source_dir)
if(toplevel AND toplevel STREQUAL source_dir)
  execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} log -1 --format=%H|%ct|%cI
    OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(commit MATCHES "^([0-9a-f]+)[|]([0-9]+)[|](.+)$")
    set(CorvaneLumedra_SOURCE_COMMIT ${CMAKE_MATCH_1})
    set(commit_time ${CMAKE_MATCH_2})
    set(CorvaneLumedra_SOURCE_COMMIT_DATE ${CMAKE_MATCH_3})
    execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} status --porcelain --untracked-files=no
      OUTPUT_VARIABLE changes OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(changes)
      string(APPEND CorvaneLumedra_SOURCE_COMMIT " + uncommitted changes")
    endif()
    execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} rev-parse --absolute-git-dir
      OUTPUT_VARIABLE git_dir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(EXISTS ${git_dir}/logs/HEAD)
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${git_dir}/logs/HEAD)
    endif()
  endif()
endif()
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(CorvaneLumedra_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
  set(date_from "SOURCE_DATE_EPOCH")
else()
  set(CorvaneLumedra_SOURCE_DATE_EPOCH "${commit_time}")
  set(date_from "the commit")
endif()
if(NOT CorvaneLumedra_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  if(NOT CorvaneLumedra_RELEASE_DATE MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "No date for the build's time stamps: this tree is no git checkout (or git is missing), "
      "SOURCE_DATE_EPOCH is not set, and the second line of ${PROJECT_SOURCE_DIR}/VERSION, "
      "'${CorvaneLumedra_RELEASE_DATE}', is no date of the form YYYY-MM-DD.")
  endif()
  # Days since 1970-01-01, counting years from March so that the leap day
  # comes last.
  set(year ${CMAKE_MATCH_1})
  set(month ${CMAKE_MATCH_2})
  set(day ${CMAKE_MATCH_3})
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR month "${month} + 9")
  else()
    math(EXPR month "${month} - 3")
  endif()
  math(EXPR CorvaneLumedra_SOURCE_DATE_EPOCH "86400 * (365 * ${year} + ${year} / 4 - ${year} / 100 + ${year} / 400
    + (153 * ${month} + 2) / 5 + ${day} - 1 - 719468)")
  set(date_from "VERSION")
endif()
message(STATUS "Time stamps: ${CorvaneLumedra_SOURCE_DATE_EPOCH} (from ${date_from})")
