# cmake -D... -P signing_test.cmake
# The release step's code signing, end to end: makes a throwaway self-signed
# code-signing certificate with openssl in a temporary folder outside every
# build tree, configures a build of SOURCE_DIR in WORK_DIR that takes it
# from the environment (CORVANELUMEDRA_SIGN_CERT, CORVANELUMEDRA_SIGN_KEY)
# and makes the release zip twice. Then: the two zips are the same bytes
# (signing is reproducible); SHA256SUMS passes sha256sum -c; every DLL in
# the zip verifies with osslsigncode against that certificate; no file of
# the build tree holds the private key; and the signed DLLs load under Wine
# (EMULATOR, HOST: the example host) and give what the unsigned DLLs of the
# main build (UNSIGNED_DIR) give. The key is removed at the end, pass or fail.
#
# In: SOURCE_DIR, WORK_DIR, GENERATOR, MAKE_PROGRAM, BUILD_TYPE,
#     TOOLCHAIN_FILE, SETTINGS (the -D settings of the main build, joined
#     with "|"), OPENSSL, OSSLSIGNCODE, EMULATOR, HOST, UNSIGNED_DIR.
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND mktemp -d OUTPUT_VARIABLE key_dir OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT IS_DIRECTORY "${key_dir}")
  message(FATAL_ERROR "mktemp -d failed")
endif()
set(cert ${key_dir}/cert.pem)
set(key ${key_dir}/key.pem)

function(fail message)
  file(REMOVE_RECURSE ${key_dir})
  message(FATAL_ERROR "${message}")
endfunction()

# step(<what> <command> [args...]): one step; its standard output in `output`.
function(step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    fail("${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

step("making the test certificate" ${OPENSSL} req -x509 -newkey rsa:2048 -nodes -keyout ${key} -out ${cert}
  -days 3650 -subj "/CN=CorvaneLumedra throwaway test signer"
  -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning")

string(REPLACE "|" ";" settings "${SETTINGS}")
file(REMOVE_RECURSE ${WORK_DIR})
step("configuring the signed build"
  ${CMAKE_COMMAND} -E env CORVANELUMEDRA_SIGN_CERT=${cert} CORVANELUMEDRA_SIGN_KEY=${key}
  ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -G ${GENERATOR} -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
    -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE} ${settings}
    -DCorvaneLumedra_BUILD_TESTS=OFF -DCorvaneLumedra_BUILD_EXAMPLES=OFF -DCorvaneLumedra_BUILD_BENCHMARKS=OFF)
if(NOT output MATCHES "Release DLLs are signed with the certificate ${cert}")
  fail("the build does not report signing with ${cert}:\n${output}")
endif()
# The release zip, the first that the tree's manifest names.
# Every failure goes through fail(), which removes the key first.
set(archive "")
if(EXISTS ${WORK_DIR}/release-manifest.txt)
  file(STRINGS ${WORK_DIR}/release-manifest.txt archive REGEX "^zip ")
endif()
if(NOT archive)
  fail("${WORK_DIR}/release-manifest.txt names no zip")
endif()
list(GET archive 0 archive)
string(REGEX REPLACE "^zip (.*)\\.zip$" "\\1" archive "${archive}")

# sha256_of(<var>): the zip's SHA-256.
function(sha256_of var)
  if(NOT EXISTS ${WORK_DIR}/${archive}.zip)
    fail("release_zip made no ${WORK_DIR}/${archive}.zip")
  endif()
  file(SHA256 ${WORK_DIR}/${archive}.zip sum)
  set(${var} ${sum} PARENT_SCOPE)
endfunction()

step("making the signed release zip" ${CMAKE_COMMAND} --build ${WORK_DIR} --target release_zip)
sha256_of(first)
step("making the signed release zip again" ${CMAKE_COMMAND} --build ${WORK_DIR} --target release_zip)
sha256_of(second)
if(NOT first STREQUAL second)
  fail("signing twice gave two different zips: ${first}, then ${second}")
endif()
step("checking SHA256SUMS" sha256sum -c SHA256SUMS WORKING_DIRECTORY ${WORK_DIR})

set(unpacked ${WORK_DIR}/unpacked)
file(REMOVE_RECURSE ${unpacked})
file(MAKE_DIRECTORY ${unpacked})
step("unpacking the zip" ${CMAKE_COMMAND} -E tar xf ${WORK_DIR}/${archive}.zip WORKING_DIRECTORY ${unpacked})
set(bin ${unpacked}/${archive}/bin)
foreach(library Corvane Lumedra)
  step("verifying ${library}.dll" ${OSSLSIGNCODE} verify -CAfile ${cert} -in ${bin}/${library}.dll)
  if(NOT output MATCHES "Signature verification: ok" OR NOT output MATCHES "Subject: /CN=CorvaneLumedra throwaway")
    fail("${library}.dll: no valid signature by the test certificate:\n${output}")
  endif()
  if(NOT EXISTS ${UNSIGNED_DIR}/${library}.dll)
    fail("${UNSIGNED_DIR}/${library}.dll is not there")
  endif()
  file(SHA256 ${bin}/${library}.dll signed)
  file(SHA256 ${UNSIGNED_DIR}/${library}.dll unsigned)
  if(signed STREQUAL unsigned)
    fail("${library}.dll in the zip is the unsigned DLL")
  endif()
endforeach()

# The private key stays where the builder keeps it: none of its full
# 64-character lines in any file of the build tree (the zip's own content is
# unpacked there); the short last line could turn up by chance.
file(STRINGS ${key} lines REGEX "^[A-Za-z0-9+/]+$")
set(key_lines "")
foreach(line IN LISTS lines)
  string(LENGTH "${line}" length)
  if(length EQUAL 64)
    list(APPEND key_lines "${line}")
  endif()
endforeach()
if(NOT key_lines)
  fail("${key} holds no key lines to look for")
endif()
file(GLOB_RECURSE tree_files ${WORK_DIR}/*)
foreach(file IN LISTS tree_files)
  file(READ ${file} content HEX)
  foreach(key_line IN LISTS key_lines)
    string(HEX "${key_line}" key_hex)
    string(FIND "${content}" "${key_hex}" at)
    if(NOT at EQUAL -1)
      fail("${file} holds a line of the private key")
    endif()
  endforeach()
endforeach()

# Loaded under Wine, the signed DLLs give what the unsigned ones give (where
# the build has a host program for its machine: HOST).
set(calls "Corvane|Part1|signed key" "Corvane|getPart" "Lumedra|--hex|decrypt")
if(NOT HOST)
  message(STATUS "no host program for this machine: the signed DLLs are verified, not loaded")
  set(calls "")
endif()
foreach(call IN LISTS calls)
  string(REPLACE "|" ";" call "${call}")
  list(POP_FRONT call library)
  set(hex "")
  if(call MATCHES "^--hex")
    list(POP_FRONT call hex)
  endif()
  step("calling the signed ${library}.dll" ${EMULATOR} ${HOST} ${hex} ${bin}/${library}.dll ${call})
  set(from_signed "${output}")
  step("calling the unsigned ${library}.dll" ${EMULATOR} ${HOST} ${hex} ${UNSIGNED_DIR}/${library}.dll ${call})
  if(from_signed STREQUAL "" OR NOT from_signed STREQUAL output)
    fail("${library} ${hex} ${call}: the signed DLL gives '${from_signed}', the unsigned one '${output}'")
  endif()
  list(JOIN call " " shown)
  message(STATUS "${library} ${shown}: ${from_signed}")
endforeach()

file(REMOVE_RECURSE ${key_dir})
