# cmake -D... -P secret_settings_test.cmake
# The builder's own key image and mask leave no trace outside the build
# tree's settings: a build of SOURCE_DIR in WORK_DIR takes the image from
# the environment and the mask by -D, configures, builds and makes the
# release zip(s) of its manifest. The test fails if the configure output,
# the build output (verbose) or any file of the zips or the manifest holds
# the image as text, the key (image XOR mask) as bytes or as hex text, or
# the mask as the settings give it. Lumedra's own library is the one file
# that must hold the image (decrypt rebuilds the key from it at run time);
# the key is never in it.
#
# In: SOURCE_DIR, WORK_DIR, GENERATOR, MAKE_PROGRAM, BUILD_TYPE,
#     TOOLCHAIN_FILE, IMAGE (16 digits), MASK (0x-prefixed hex).
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../support/run_step.cmake)

math(EXPR mask_decimal "${MASK}" OUTPUT_FORMAT DECIMAL)
# hex_of(<text> <var>): the bytes of text as lower-case hex digits, the
# form file(READ ... HEX) gives.
function(hex_of text var)
  file(WRITE ${WORK_DIR}.needle "${text}")
  file(READ ${WORK_DIR}.needle hex HEX)
  set(${var} ${hex} PARENT_SCOPE)
endfunction()

# The key: image digit XOR mask, as hex (bytes) and as hex text.
set(key_hex "")
set(key_upper_spaced "")
string(LENGTH "${IMAGE}" length)
math(EXPR last "${length} - 1")
foreach(i RANGE ${last})
  string(SUBSTRING "${IMAGE}" ${i} 1 digit)
  math(EXPR byte "(0x30 + ${digit}) ^ ${mask_decimal}" OUTPUT_FORMAT HEXADECIMAL)
  string(REGEX REPLACE "^0x" "" byte "${byte}")
  string(LENGTH "${byte}" n)
  if(n EQUAL 1)
    set(byte 0${byte})
  endif()
  string(TOLOWER ${byte} byte)
  string(APPEND key_hex ${byte})
  string(TOUPPER ${byte} upper)
  list(APPEND key_upper_spaced ${upper})
endforeach()
list(JOIN key_upper_spaced " " key_upper_spaced)
string(REPLACE " " "" key_upper "${key_upper_spaced}")
string(TOLOWER "${key_upper_spaced}" key_lower_spaced)
string(TOLOWER "${key_upper}" key_lower)

# name | needle as hex
set(needles "the key image|")
hex_of("${IMAGE}" hex)
set(needles "the key image|${hex}" "the key|${key_hex}")
foreach(form key_upper key_lower key_upper_spaced key_lower_spaced)
  hex_of("${${form}}" hex)
  list(APPEND needles "the key as hex text|${hex}")
endforeach()
foreach(form "LUMEDRA_MASK=${MASK}" "mask ${mask_decimal}" "mask ${MASK}")
  hex_of("${form}" hex)
  list(APPEND needles "the mask ('${form}')|${hex}")
endforeach()

set(found "")
# scan(<what> <hex>): appends to found every needle in the hex text.
function(scan what hex)
  foreach(needle IN LISTS needles)
    string(REPLACE "|" ";" needle "${needle}")
    list(GET needle 0 name)
    list(GET needle 1 bytes)
    if(name STREQUAL "the key image" AND what MATCHES "(^|/)(Lumedra\\.dll|libLumedra\\.so[.0-9]*)$")
      continue()
    endif()
    # Hex digits pair up only at even offsets.
    set(from 0)
    while(TRUE)
      string(SUBSTRING "${hex}" ${from} -1 rest)
      string(FIND "${rest}" "${bytes}" at)
      if(at LESS 0)
        break()
      endif()
      math(EXPR odd "(${from} + ${at}) % 2")
      if(odd EQUAL 0)
        string(APPEND found "${what}: ${name}\n")
        break()
      endif()
      math(EXPR from "${from} + ${at} + 1")
    endwhile()
  endforeach()
  set(found "${found}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(toolchain "")
if(TOOLCHAIN_FILE)
  set(toolchain -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env LUMEDRA_KEY_IMAGE=${IMAGE} --unset=LUMEDRA_MASK
  ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -G ${GENERATOR} -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
    -DCMAKE_BUILD_TYPE=${BUILD_TYPE} ${toolchain} -DLUMEDRA_MASK=${MASK}
    -DCorvaneLumedra_BUILD_TESTS=OFF -DCorvaneLumedra_BUILD_EXAMPLES=OFF -DCorvaneLumedra_BUILD_BENCHMARKS=OFF
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring failed (${rc}):\n${out}\n${err}")
endif()
foreach(source "LUMEDRA_KEY_IMAGE=<secret, not shown> (from the environment)"
    "LUMEDRA_MASK=<secret, not shown> (from -D")
  string(FIND "${out}" "${source}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the configure output does not say '${source}':\n${out}")
  endif()
endforeach()
hex_of("${out}${err}" hex)
scan("the configure output" "${hex}")

run("building the release zip" ${CMAKE_COMMAND} --build ${WORK_DIR} --target release_zip --verbose)
hex_of("${output}" hex)
scan("the build output" "${hex}")

file(STRINGS ${WORK_DIR}/release-manifest.txt zips REGEX "^zip ")
file(READ ${WORK_DIR}/release-manifest.txt hex HEX)
scan("release-manifest.txt" "${hex}")
set(unpacked ${WORK_DIR}/unpacked)
set(files 0)
foreach(zip IN LISTS zips)
  string(REGEX REPLACE "^zip " "" zip "${zip}")
  file(REMOVE_RECURSE ${unpacked})
  file(MAKE_DIRECTORY ${unpacked})
  run("unpacking ${zip}" ${CMAKE_COMMAND} -E tar xf ${WORK_DIR}/${zip} WORKING_DIRECTORY ${unpacked})
  file(GLOB_RECURSE members LIST_DIRECTORIES false RELATIVE ${unpacked} ${unpacked}/*)
  foreach(member IN LISTS members)
    file(READ ${unpacked}/${member} hex HEX)
    scan("${zip}: ${member}" "${hex}")
    math(EXPR files "${files} + 1")
  endforeach()
endforeach()
file(REMOVE ${WORK_DIR}.needle)
if(found)
  message(FATAL_ERROR "the builder's own key image or mask got out:\n${found}")
endif()
list(LENGTH zips count)
message("no trace of the key image or mask in the configure and build output, the manifest and ${files} files of "
  "${count} zip(s)")
