# cmake -D... -P signing_test.cmake
# The release step's code signing, end to end: makes a throwaway self-signed
# code-signing certificate with openssl in a temporary folder outside every
# build tree, configures a build of SOURCE_DIR in WORK_DIR that takes the
# signing settings from the environment, and makes the release zip. MODE:
#   key-file     a plain PEM key; the zip made twice is the same bytes
#   passphrase   an encrypted PEM key, its passphrase in a pass file, a time
#                stamp from the time-stamp authority that
#                timestamp_authority.py runs (CORVANELUMEDRA_TEST_TSA_URL,
#                CORVANELUMEDRA_TEST_TSA_CERT), and the builder's own key
#                image and mask: a release build, not a demonstration one
#   pkcs11       the key imported into a SoftHSM2 token made in the
#                temporary folder (SOFTHSM2_CONF), its PIN in a pass file;
#                signed twice to the same bytes
# Then: SHA256SUMS passes sha256sum -c; the zip is named -signed; every DLL
# in it verifies with osslsigncode against that certificate (and the time
# stamp against the authority's); BUILDINFO.txt, README-host.txt and the
# DLLs' SpecialBuild say what was built; neither the configure nor the
# build output names the key, the pass file, the token URI or the URL; no
# file of the build tree holds the private key or the passphrase; and the
# signed DLLs load under Wine (EMULATOR, HOST: the example host) and give
# what the unsigned DLLs of the main build (UNSIGNED_DIR) give. The key and
# the token are removed at the end, pass or fail.
#
# In: MODE, SOURCE_DIR, WORK_DIR, GENERATOR, MAKE_PROGRAM, BUILD_TYPE,
#     TOOLCHAIN_FILE, SETTINGS_FILE (the main build's settings as an
#     initial cache, CorvaneLumedra_SETTINGS_CACHE), DEMO (ON where those
#     are the published demonstration key), OPENSSL, OSSLSIGNCODE,
#     EMULATOR, HOST, UNSIGNED_DIR,
#     CHECK (the binary checks, joined with "|"), COMMIT, SPECIAL_BUILD;
#     for pkcs11 SOFTHSM_MODULE, SOFTHSM_UTIL.
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND mktemp -d OUTPUT_VARIABLE key_dir OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT IS_DIRECTORY "${key_dir}")
  message(FATAL_ERROR "mktemp -d failed")
endif()
set(cert ${key_dir}/cert.pem)
set(key ${key_dir}/key.pem)
set(pass_file ${key_dir}/pass.txt)
# A passphrase (and PIN) that turns up nowhere by chance.
string(RANDOM LENGTH 24 ALPHABET abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789 passphrase)
set(passphrase "pp-${passphrase}")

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

if(MODE STREQUAL "passphrase")
  set(key_options -passout file:${pass_file})
else()
  set(key_options -nodes)
endif()
file(WRITE ${pass_file} "${passphrase}\n")
step("making the test certificate" ${OPENSSL} req -x509 -newkey rsa:2048 ${key_options} -keyout ${key} -out ${cert}
  -days 3650 -subj "/CN=CorvaneLumedra throwaway test signer"
  -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning")

# The main build's settings reach the signed build as an initial cache, on
# no command line.
set(settings -C ${SETTINGS_FILE})
# The settings reach the configure step through the environment, as a
# builder gives them.
set(ENV{CORVANELUMEDRA_SIGN_CERT} ${cert})
set(secrets ${key} ${pass_file} ${passphrase})
set(reproducible ON)
set(demo ${DEMO})
if(MODE STREQUAL "key-file")
  set(ENV{CORVANELUMEDRA_SIGN_KEY} ${key})
elseif(MODE STREQUAL "passphrase")
  if(NOT DEFINED ENV{CORVANELUMEDRA_TEST_TSA_URL})
    fail("no time-stamp authority: run this under timestamp_authority.py")
  endif()
  set(ENV{CORVANELUMEDRA_SIGN_KEY} ${key})
  set(ENV{CORVANELUMEDRA_SIGN_PASS_FILE} ${pass_file})
  set(ENV{CORVANELUMEDRA_SIGN_TIMESTAMP_URL} $ENV{CORVANELUMEDRA_TEST_TSA_URL})
  list(APPEND secrets $ENV{CORVANELUMEDRA_TEST_TSA_URL})
  # The builder's own key image and mask, over the main build's: an initial
  # cache in the temporary folder (0700).
  file(WRITE ${key_dir}/settings.cmake "include(${SETTINGS_FILE})\n"
    "set(LUMEDRA_KEY_IMAGE 2718281828459045 CACHE STRING \"\" FORCE)\n"
    "set(LUMEDRA_MASK 0x3C CACHE STRING \"\" FORCE)\n")
  set(settings -C ${key_dir}/settings.cmake)
  set(reproducible OFF)
  set(demo OFF)
elseif(MODE STREQUAL "pkcs11")
  set(ENV{SOFTHSM2_CONF} ${key_dir}/softhsm2.conf)
  file(WRITE $ENV{SOFTHSM2_CONF} "directories.tokendir = ${key_dir}/tokens\nobjectstore.backend = file\n")
  file(MAKE_DIRECTORY ${key_dir}/tokens)
  step("making the token" ${SOFTHSM_UTIL} --init-token --free --label corvanelumedra-test --pin ${passphrase}
    --so-pin ${passphrase})
  step("converting the key" ${OPENSSL} pkcs8 -topk8 -nocrypt -in ${key} -out ${key_dir}/key.p8)
  step("importing the key into the token" ${SOFTHSM_UTIL} --import ${key_dir}/key.p8 --token corvanelumedra-test
    --label signkey --id 01 --pin ${passphrase})
  file(REMOVE ${key_dir}/key.p8)
  set(uri "pkcs11:token=corvanelumedra-test;object=signkey;type=private")
  set(ENV{CORVANELUMEDRA_SIGN_KEY} "${uri}")
  set(ENV{CORVANELUMEDRA_SIGN_PKCS11_MODULE} ${SOFTHSM_MODULE})
  set(ENV{CORVANELUMEDRA_SIGN_PASS_FILE} ${pass_file})
  list(APPEND secrets "object=signkey" ${SOFTHSM_MODULE})
else()
  fail("MODE is '${MODE}': expected key-file, passphrase or pkcs11")
endif()

# no_secret_in(<what> <text>): none of the settings' values but the
# certificate's is in <text>.
function(no_secret_in what text)
  foreach(secret IN LISTS secrets)
    string(FIND "${text}" "${secret}" at)
    if(NOT at EQUAL -1)
      fail("${what} names a signing setting's value (${secret}):\n${text}")
    endif()
  endforeach()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
step("configuring the signed build"
  ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -G ${GENERATOR} -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
    -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE} ${settings}
    -DCorvaneLumedra_BUILD_TESTS=OFF -DCorvaneLumedra_BUILD_EXAMPLES=OFF -DCorvaneLumedra_BUILD_BENCHMARKS=OFF)
if(NOT output MATCHES "Release DLLs are signed with the certificate ${cert}")
  fail("the build does not report signing with ${cert}:\n${output}")
endif()
no_secret_in("the configure output" "${output}")
# The files that hold the signing settings and the key settings are the
# builder's alone.
foreach(private ${WORK_DIR}/signing.txt ${WORK_DIR}/settings/build_settings.h)
  execute_process(COMMAND stat -c %a ${private} OUTPUT_VARIABLE mode OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT mode STREQUAL "600")
    fail("${private} has mode ${mode}, expected 600 (its owner's alone)")
  endif()
endforeach()
# The release zip, the first that the tree's manifest names.
# Every failure goes through fail(), which removes the key first.
set(archive "")
if(EXISTS ${WORK_DIR}/release-manifest.txt)
  file(STRINGS ${WORK_DIR}/release-manifest.txt archives REGEX "^zip ")
endif()
if(NOT archives)
  fail("${WORK_DIR}/release-manifest.txt names no zip")
endif()
list(TRANSFORM archives REPLACE "^zip " "${WORK_DIR}/")
list(GET archives 0 archive)
string(REGEX REPLACE "^.*/(.*)\\.zip$" "\\1" archive "${archive}")
if(NOT archive MATCHES "-signed$")
  fail("the signed zip is named ${archive}.zip, which does not say -signed")
endif()

# sha256_of(<var>): the zip's SHA-256.
function(sha256_of var)
  if(NOT EXISTS ${WORK_DIR}/${archive}.zip)
    fail("release_zip made no ${WORK_DIR}/${archive}.zip")
  endif()
  file(SHA256 ${WORK_DIR}/${archive}.zip sum)
  set(${var} ${sum} PARENT_SCOPE)
endfunction()

step("making the signed release zip" ${CMAKE_COMMAND} --build ${WORK_DIR} --target release_zip)
no_secret_in("the build output" "${output}")
sha256_of(first)
if(reproducible)
  step("making the signed release zip again" ${CMAKE_COMMAND} --build ${WORK_DIR} --target release_zip)
  sha256_of(second)
  if(NOT first STREQUAL second)
    fail("signing twice gave two different zips: ${first}, then ${second}")
  endif()
endif()
step("checking SHA256SUMS" sha256sum -c SHA256SUMS WORKING_DIRECTORY ${WORK_DIR})
string(REPLACE "|" ";" check "${CHECK}")
set(demo_arg "")
if(demo)
  set(demo_arg --demo)
endif()
step("checking what the zips say of the build" ${check} build-marks --archive ${archives}
  "--commit=${COMMIT}" ${demo_arg} --signed "--special-build=${SPECIAL_BUILD}")

set(unpacked ${WORK_DIR}/unpacked)
file(REMOVE_RECURSE ${unpacked})
file(MAKE_DIRECTORY ${unpacked})
step("unpacking the zip" ${CMAKE_COMMAND} -E tar xf ${WORK_DIR}/${archive}.zip WORKING_DIRECTORY ${unpacked})
set(bin ${unpacked}/${archive}/bin)
foreach(library Corvane Lumedra)
  set(tsa "")
  if(MODE STREQUAL "passphrase")
    set(tsa -TSA-CAfile $ENV{CORVANELUMEDRA_TEST_TSA_CERT})
  endif()
  step("verifying ${library}.dll" ${OSSLSIGNCODE} verify -CAfile ${cert} ${tsa} -in ${bin}/${library}.dll)
  if(NOT output MATCHES "Signature verification: ok" OR NOT output MATCHES "Subject: /CN=CorvaneLumedra throwaway")
    fail("${library}.dll: no valid signature by the test certificate:\n${output}")
  endif()
  if(tsa AND NOT output MATCHES "Timestamp Server Signature verification: ok")
    fail("${library}.dll: no valid time stamp by the test authority:\n${output}")
  elseif(NOT tsa AND output MATCHES "Timestamp Server Signature")
    fail("${library}.dll: a time stamp, where none was asked for:\n${output}")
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
# unpacked there); the short last line could turn up by chance. Nor the
# passphrase or PIN.
file(STRINGS ${key} lines REGEX "^[A-Za-z0-9+/]+$")
set(key_lines ${passphrase})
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
      fail("${file} holds a line of the private key or the passphrase")
    endif()
  endforeach()
endforeach()

# Loaded under Wine, the signed DLLs give what the unsigned ones give (where
# the build has a host program for its machine: HOST).
set(calls "Corvane|Part1|signed key" "Corvane|getPart")
if(demo)
  # The release build has a key of its own.
  list(APPEND calls "Lumedra|--hex|decrypt")
endif()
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
