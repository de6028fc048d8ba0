# The host authors' README, <build>/README-host.txt (Windows builds), from
# packaging/README-host.txt.in and the paragraphs of packaging/README-host/
# that this build's toolchain, machine and signing choose, installed with
# the Development component, so that it lands in the release archive
# (cmake/ReleaseArchive.cmake, which names the archive it speaks of).

# corvanelumedra_check_template(<file> <text>): every @NAME@ of the
# template's text has a value: a misspelt or vanished name would otherwise
# leave a gap in the text.
function(corvanelumedra_check_template file text)
  string(REGEX MATCHALL "@[A-Za-z0-9_]+@" used "${text}")
  list(REMOVE_DUPLICATES used)
  foreach(name IN LISTS used)
    string(REPLACE "@" "" name ${name})
    if(NOT DEFINED ${name})
      message(FATAL_ERROR "${file} names @${name}@, which has no value")
    endif()
  endforeach()
endfunction()

# corvanelumedra_readme_fragment(<var> <fragment>...): the paragraphs
# packaging/README-host/<fragment>.txt.in, one line after the other, with
# their @NAME@ filled in, for the host authors' README.
function(corvanelumedra_readme_fragment var)
  set(text "")
  foreach(fragment IN LISTS ARGN)
    set(file ${PROJECT_SOURCE_DIR}/packaging/README-host/${fragment}.txt.in)
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    file(READ ${file} paragraph)
    corvanelumedra_check_template(${file} "${paragraph}")
    string(CONFIGURE "${paragraph}" paragraph @ONLY)
    string(REGEX REPLACE "\n$" "" paragraph "${paragraph}")
    if(text STREQUAL "")
      set(text "${paragraph}")
    else()
      string(APPEND text "\n${paragraph}")
    endif()
  endforeach()
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

if(WIN32)
  # The host authors' README (packaging/README-host.txt.in): the machine's
  # names from cmake/Machine.cmake (CorvaneLumedra_MACHINE_WIDTH, ...), the
  # load example from the file that the tests compile, and the paragraphs
  # that differ between the builds from packaging/README-host/, chosen here.
  if(CorvaneLumedra_DEMO_KEY)
    # First, when it applies.
    corvanelumedra_readme_fragment(demo_notice demo-notice)
    set(CorvaneLumedra_DEMO_NOTICE "${demo_notice}\n\n")
  else()
    set(CorvaneLumedra_DEMO_NOTICE "")
  endif()
  # The examples, indented as the README's code: the C load example and the
  # C++ one, which tests/load_example and package_consumer_cxx
  # (tests/cmake_package) compile and run.
  foreach(example LOAD_EXAMPLE=load_example.c CXX_EXAMPLE=cxx_example.cpp)
    string(REPLACE "=" ";" example ${example})
    list(GET example 0 name)
    list(GET example 1 file)
    file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/${file} example_lines)
    set(text "")
    foreach(line IN LISTS example_lines)
      string(APPEND text "    ${line}\n")
    endforeach()
    string(REGEX REPLACE " +\n" "\n" CorvaneLumedra_${name} "${text}")
  endforeach()
  # The sizes and limits, from the one place that defines them (the public
  # headers, which cmake/Bindings.cmake has read: CORVANE_PART1_OUT_SIZE,
  # ...), and the numbers that follow from them.
  math(EXPR CorvaneLumedra_PART1_RESULT_MAX "${CORVANE_PART1_OUT_SIZE} - 1")
  math(EXPR CorvaneLumedra_PART1_KEY_READ "${CORVANE_PART1_MAX_KEY} + 1")
  math(EXPR CorvaneLumedra_PART2_TEXT_READ "${CORVANE_PART2_MAX_TEXT} + 1")
  # The longest key whose Part1 result Part2 takes.
  set(CorvaneLumedra_PART2_LONGEST_KEY ${CORVANE_PART1_MAX_KEY})
  while(CorvaneLumedra_PART2_LONGEST_KEY GREATER 0)
    math(EXPR result "4 * ((4 * ((${CorvaneLumedra_PART2_LONGEST_KEY} + 2) / 3) + 2) / 3)")
    if(result LESS_EQUAL CORVANE_PART2_MAX_TEXT)
      break()
    endif()
    math(EXPR CorvaneLumedra_PART2_LONGEST_KEY "${CorvaneLumedra_PART2_LONGEST_KEY} - 1")
  endwhile()
  get_target_property(CorvaneLumedra_HOST_CRT Corvane CorvaneLumedra_WINDOWS_CRT)
  set(CorvaneLumedra_HOST_HIGH_ENTROPY "")
  if(CorvaneLumedra_HIGH_ENTROPY_VA)
    set(CorvaneLumedra_HOST_HIGH_ENTROPY ", HIGH_ENTROPY_VA")
  endif()
  # The paragraphs of this build: by the C runtime (stdout-<crt>), the
  # toolchain family (debug-info-<family>, hardening-<family>), the
  # signing, the machine's name decoration and its unwind data.
  string(REGEX REPLACE "[.]dll$" "" crt ${CorvaneLumedra_HOST_CRT})
  set(family mingw)
  set(hardening hardening-mingw)
  if(MSVC)
    set(family msvc)
    # docs/windows.md has the table of each build's hardening.
    set(hardening hardening-msvc)
    if(CorvaneLumedra_CET)
      set(hardening hardening-msvc-cet)
    endif()
  endif()
  if(CorvaneLumedra_UNWIND_TABLES)
    list(APPEND hardening unwind)
  endif()
  set(signing unsigned)
  if(CorvaneLumedra_SIGN_TIMESTAMPED)
    set(signing signed-timestamped)
  elseif(CorvaneLumedra_SIGN)
    set(signing signed)
  endif()
  set(arm64_tested arm64-untested-none)
  if(CorvaneLumedra_PE_MACHINE STREQUAL "arm64")
    set(arm64_tested arm64-tested)
  endif()
  set(decoration decoration-none)
  if(CorvaneLumedra_NAME_DECORATION)
    set(decoration decoration-x86)
  endif()
  corvanelumedra_readme_fragment(CorvaneLumedra_HOST_STDOUT stdout-${crt})
  corvanelumedra_readme_fragment(CorvaneLumedra_HOST_DEBUG_INFO debug-info-${family})
  corvanelumedra_readme_fragment(CorvaneLumedra_HOST_HARDENING ${hardening})
  corvanelumedra_readme_fragment(CorvaneLumedra_HOST_SIGNING ${signing})
  corvanelumedra_readme_fragment(CorvaneLumedra_HOST_DECORATION ${decoration})
  corvanelumedra_readme_fragment(CorvaneLumedra_HOST_TIMESTAMP timestamp-${family})
  corvanelumedra_readme_fragment(CorvaneLumedra_HOST_ARM64_TESTED ${arm64_tested})
  if(NOT CorvaneLumedra_HOST_ARM64_TESTED STREQUAL "")
    string(APPEND CorvaneLumedra_HOST_ARM64_TESTED "\n\n")
  endif()
  foreach(library Corvane Lumedra)
    get_target_property(imports ${library} CorvaneLumedra_WINDOWS_IMPORTS)
    list(JOIN imports " " CorvaneLumedra_IMPORTS_${library})
  endforeach()
  set(CorvaneLumedra_HOST_README ${PROJECT_BINARY_DIR}/README-host.txt)
  set(template ${PROJECT_SOURCE_DIR}/packaging/README-host.txt.in)
  file(READ ${template} text)
  corvanelumedra_check_template(${template} "${text}")
  configure_file(${template} ${CorvaneLumedra_HOST_README} @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CorvaneLumedra_HOST_README} DESTINATION . COMPONENT Development)
endif()
