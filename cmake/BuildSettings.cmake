# The build settings baked into the libraries, declared once for the whole
# build. Each comes from -D<NAME>=... given to a configure of this tree (it
# stays in the tree's cache and stands over the environment until
# cmake -U <NAME> removes it), else from the environment variable of the
# same name, read on every configure, else its default; it is checked the
# same way whichever path it came by. A wrong value stops the configure
# step here, before anything is generated or built.
#
# Everything that needs a setting (the libraries, tests, fuzz targets,
# consumers) includes the one generated header build_settings.h from
# CorvaneLumedra_SETTINGS_DIR, or reads the variables set here:
#   CORVANE_KEY_OFFSET_VALUE, LUMEDRA_KEY_IMAGE, LUMEDRA_MASK_VALUE (decimal),
#   CorvaneLumedra_DEMO_KEY (ON with the published key image and mask),
#   CORVANELUMEDRA_SIGN_CERT, CORVANELUMEDRA_SIGN_KEY, CORVANELUMEDRA_SIGN_PASS_FILE,
#   CORVANELUMEDRA_SIGN_PKCS11_MODULE, CORVANELUMEDRA_SIGN_TIMESTAMP_URL,
#   CorvaneLumedra_SIGN and CorvaneLumedra_SIGN_TIMESTAMPED (the release
#   step's code signing, cmake/ReleaseArchive.cmake), CORVANELUMEDRA_SOURCE_URL
#   (the PDBs' SourceLink), CorvaneLumedra_SETTINGS_CACHE (the key settings
#   as an initial cache for other trees); the global properties CorvaneLumedra_SETTINGS
#   (their names) and CorvaneLumedra_FROM_<setting> (where each came from).

set(CorvaneLumedra_DEFAULT_CORVANE_KEY_OFFSET 7)
set(CorvaneLumedra_DEFAULT_LUMEDRA_KEY_IMAGE 7318402956173084)
set(CorvaneLumedra_DEFAULT_LUMEDRA_MASK 0x5A)
set(CorvaneLumedra_DEFAULT_CORVANELUMEDRA_SIGN_CERT "")
set(CorvaneLumedra_DEFAULT_CORVANELUMEDRA_SIGN_KEY "")
set(CorvaneLumedra_DEFAULT_CORVANELUMEDRA_SIGN_PASS_FILE "")
set(CorvaneLumedra_DEFAULT_CORVANELUMEDRA_SIGN_PKCS11_MODULE "")
set(CorvaneLumedra_DEFAULT_CORVANELUMEDRA_SIGN_TIMESTAMP_URL "")
set(CorvaneLumedra_DEFAULT_CORVANELUMEDRA_SOURCE_URL "")

# Settings whose values are secret: the key image and mask together are
# the key; the signing settings name the signing key, its passphrase, the
# token and the servers a release talks to. Messages name where such a
# setting came from, and what is wrong with it, but not its value, unless
# that is its published default (the demonstration value).
set(CorvaneLumedra_SECRET_SETTINGS LUMEDRA_KEY_IMAGE LUMEDRA_MASK CORVANELUMEDRA_SIGN_KEY
  CORVANELUMEDRA_SIGN_PASS_FILE CORVANELUMEDRA_SIGN_PKCS11_MODULE CORVANELUMEDRA_SIGN_TIMESTAMP_URL
  CORVANELUMEDRA_SOURCE_URL)
set(CorvaneLumedra_NOT_SHOWN "<secret, not shown>")

# corvanelumedra_setting_shown(<var> <value> <out var>): <value> of <var>
# as messages may show it: the value itself, or CorvaneLumedra_NOT_SHOWN
# for a secret setting's value other than its default.
function(corvanelumedra_setting_shown var value out_var)
  if(var IN_LIST CorvaneLumedra_SECRET_SETTINGS AND NOT "${value}" STREQUAL "${CorvaneLumedra_DEFAULT_${var}}")
    set(${out_var} "${CorvaneLumedra_NOT_SHOWN}" PARENT_SCOPE)
  else()
    set(${out_var} "${value}" PARENT_SCOPE)
  endif()
endfunction()

# corvanelumedra_setting_reject(<var> <message>...): stops the configure step. A
# refused -D value leaves the cache, so the next configure goes back to the
# environment or the default rather than failing on it again.
function(corvanelumedra_setting_reject var)
  string(CONCAT message ${ARGN})
  unset(${var} CACHE)
  if("${CorvaneLumedra_DEFAULT_${var}}" STREQUAL "")
    message(FATAL_ERROR "${message}.\nGive a valid value with -D${var}=... or the environment variable ${var}, "
      "or leave both unset.")
  endif()
  message(FATAL_ERROR "${message}.\nGive a valid value with -D${var}=... or the environment variable ${var} "
    "(for example ${var}=${CorvaneLumedra_DEFAULT_${var}} ./scripts/demo.sh), or leave both unset for the default "
    "${CorvaneLumedra_DEFAULT_${var}}.")
endfunction()

# corvanelumedra_setting(<var>): <var> from a -D cache entry, else the
# environment, else the default; says which, and the value as
# corvanelumedra_setting_shown shows it.
function(corvanelumedra_setting var)
  if(DEFINED CACHE{${var}})
    set(value "$CACHE{${var}}")
    set(from "-D, kept in this tree until cmake -U ${var}")
  elseif(DEFINED ENV{${var}})
    set(value "$ENV{${var}}")
    set(from "the environment")
  else()
    set(value "${CorvaneLumedra_DEFAULT_${var}}")
    set(from "the default")
  endif()
  if("${value}" STREQUAL "")
    message(STATUS "${var} not set (from ${from})")
  else()
    corvanelumedra_setting_shown(${var} "${value}" shown)
    message(STATUS "${var}=${shown} (from ${from})")
  endif()
  # Where it came from, for BUILDINFO.txt (cmake/ReleaseArchive.cmake).
  set_property(GLOBAL APPEND PROPERTY CorvaneLumedra_SETTINGS ${var})
  set_property(GLOBAL PROPERTY CorvaneLumedra_FROM_${var} "${from}")
  set(${var} "${value}" PARENT_SCOPE)
endfunction()

# corvanelumedra_byte_setting(<var>): one byte, decimal 0..255 or 0x-prefixed
# hex. Leaves the decimal value in <var>_VALUE.
function(corvanelumedra_byte_setting var)
  corvanelumedra_setting(${var})
  set(value "${${var}}")
  corvanelumedra_setting_shown(${var} "${value}" shown)
  set(expected "expected one byte, 0 to 255, in decimal or as 0x-prefixed hex (for example 7 or 0x2A)")
  if(value MATCHES "^0[xX]([0-9a-fA-F]+)$")
    string(REGEX REPLACE "^0+" "" digits "${CMAKE_MATCH_1}")
    set(base "0x")
    set(max_digits 2)
  elseif(value MATCHES "^[0-9]+$")
    string(REGEX REPLACE "^0+" "" digits "${value}")
    set(base "")
    set(max_digits 3)
  else()
    corvanelumedra_setting_reject(${var} "${var} is '${shown}', which is not a number: ${expected}")
  endif()
  string(LENGTH "${digits}" length)
  if(length EQUAL 0)
    set(number 0)
  elseif(length GREATER max_digits)
    set(number 256)
  else()
    math(EXPR number "${base}${digits}" OUTPUT_FORMAT DECIMAL)
  endif()
  if(number GREATER 255)
    corvanelumedra_setting_reject(${var} "${var} is '${shown}', which is out of range: ${expected}")
  endif()
  set(${var} "${value}" PARENT_SCOPE)
  set(${var}_VALUE ${number} PARENT_SCOPE)
endfunction()

# corvanelumedra_digits_setting(<var> <count>): exactly <count> decimal digits.
function(corvanelumedra_digits_setting var count)
  corvanelumedra_setting(${var})
  set(value "${${var}}")
  corvanelumedra_setting_shown(${var} "${value}" shown)
  set(expected "expected exactly ${count} decimal digits, 0 to 9, and nothing else")
  string(LENGTH "${value}" length)
  if(NOT value MATCHES "^[0-9]*$")
    corvanelumedra_setting_reject(${var}
      "${var} is '${shown}', which holds a character other than the digits 0 to 9: ${expected}")
  endif()
  if(NOT length EQUAL count)
    corvanelumedra_setting_reject(${var} "${var} is '${shown}', which has ${length} digits: ${expected}")
  endif()
  set(${var} "${value}" PARENT_SCOPE)
endfunction()

# CORVANE_KEY_OFFSET: the amount (0 to 255) by which Part1 raises every key
# byte before encoding. LUMEDRA_KEY_IMAGE: exactly 16 decimal digits, from
# which decrypt rebuilds the key. LUMEDRA_MASK: the mask (1 to 255) that
# decrypt combines with every key image digit by exclusive or.
corvanelumedra_byte_setting(CORVANE_KEY_OFFSET)
corvanelumedra_digits_setting(LUMEDRA_KEY_IMAGE 16)
corvanelumedra_byte_setting(LUMEDRA_MASK)
corvanelumedra_setting_shown(LUMEDRA_MASK "${LUMEDRA_MASK}" shown)
if(LUMEDRA_MASK_VALUE EQUAL 0)
  corvanelumedra_setting_reject(LUMEDRA_MASK "LUMEDRA_MASK is '${shown}', which is zero: the key would equal the key "
    "image and sit in the library in the clear: expected a mask from 1 to 255, in decimal or as 0x-prefixed hex "
    "(for example 0x5A)")
endif()
message(STATUS "Corvane: key offset ${CORVANE_KEY_OFFSET_VALUE}")

# A mask equal to the code of an image digit (0x30 to 0x39) would make the
# key byte there zero, and decrypt's bounded copy would write zeros from
# that byte on: a key of fewer bytes. Refused without naming the digit's
# position, which would tell a reader of the log how the two values relate.
foreach(i RANGE 15)
  string(SUBSTRING "${LUMEDRA_KEY_IMAGE}" ${i} 1 digit)
  math(EXPR code "0x30 + ${digit}")
  if(code EQUAL LUMEDRA_MASK_VALUE)
    corvanelumedra_setting_reject(LUMEDRA_MASK "LUMEDRA_MASK is the code of a digit of LUMEDRA_KEY_IMAGE, so a key "
      "byte would be zero and decrypt would write zeros from there on: choose a mask that is the code of no digit "
      "of the image, for example one outside 0x30 to 0x39")
  endif()
endforeach()

# The published key image and mask are for demonstration only: anyone can
# rebuild that key. The release archive is marked -demo then.
math(EXPR default_mask "${CorvaneLumedra_DEFAULT_LUMEDRA_MASK}" OUTPUT_FORMAT DECIMAL)
if(LUMEDRA_KEY_IMAGE STREQUAL CorvaneLumedra_DEFAULT_LUMEDRA_KEY_IMAGE AND LUMEDRA_MASK_VALUE EQUAL default_mask)
  set(CorvaneLumedra_DEMO_KEY ON)
  message(STATUS "Lumedra: key image ${LUMEDRA_KEY_IMAGE}, mask ${LUMEDRA_MASK_VALUE}")
  message(WARNING "Lumedra is built with the published demonstration key image and mask: anyone can rebuild "
    "its key, so these libraries are for demonstration only and the release archives are named ...-demo. "
    "For a real build set your own, for example:\n"
    "  LUMEDRA_KEY_IMAGE=<16 digits> LUMEDRA_MASK=<1 to 255> ./scripts/demo.sh")
else()
  set(CorvaneLumedra_DEMO_KEY OFF)
  message(STATUS "Lumedra: the builder's own key image and mask (not shown)")
endif()

# Code signing of the release archive's DLLs: the certificate (chain) and its
# private key, both or neither: the key a PEM file given by absolute path, or
# with CORVANELUMEDRA_SIGN_PKCS11_MODULE (the absolute path of a PKCS#11
# module) a pkcs11: URI of a key in a token. CORVANELUMEDRA_SIGN_PASS_FILE:
# a file holding the key's passphrase or the token's PIN (never on a command
# line). CORVANELUMEDRA_SIGN_TIMESTAMP_URL: an RFC 3161 time-stamp server
# (http:// or https://), which makes the signatures outlast the certificate
# but not reproducible. The build holds only the paths and the URL (in the
# cache where they came by -D), and prints none of them but the
# certificate's; the key, passphrase and PIN never enter the build tree.
corvanelumedra_setting(CORVANELUMEDRA_SIGN_CERT)
foreach(var CORVANELUMEDRA_SIGN_KEY CORVANELUMEDRA_SIGN_PASS_FILE CORVANELUMEDRA_SIGN_PKCS11_MODULE
    CORVANELUMEDRA_SIGN_TIMESTAMP_URL)
  corvanelumedra_setting(${var})
  if("${${var}}" MATCHES "[\r\n]")
    corvanelumedra_setting_reject(${var} "${var} holds a line break")
  endif()
endforeach()
set(file_settings CORVANELUMEDRA_SIGN_CERT CORVANELUMEDRA_SIGN_PASS_FILE CORVANELUMEDRA_SIGN_PKCS11_MODULE)
if("${CORVANELUMEDRA_SIGN_PKCS11_MODULE}" STREQUAL "")
  list(APPEND file_settings CORVANELUMEDRA_SIGN_KEY)
elseif(NOT "${CORVANELUMEDRA_SIGN_KEY}" MATCHES "^pkcs11:" OR "${CORVANELUMEDRA_SIGN_KEY}" MATCHES "[;?&]pin-(value|source)=")
  corvanelumedra_setting_reject(CORVANELUMEDRA_SIGN_KEY "CORVANELUMEDRA_SIGN_KEY is not a pkcs11: URI without a PIN, "
    "which CORVANELUMEDRA_SIGN_PKCS11_MODULE asks for (the PIN comes from CORVANELUMEDRA_SIGN_PASS_FILE)")
endif()
foreach(var IN LISTS file_settings)
  if(NOT "${${var}}" STREQUAL "" AND (NOT IS_ABSOLUTE "${${var}}" OR IS_DIRECTORY "${${var}}" OR NOT EXISTS "${${var}}"))
    corvanelumedra_setting_shown(${var} "${${var}}" shown)
    corvanelumedra_setting_reject(${var} "${var} is '${shown}', which is not the absolute path of a file")
  endif()
endforeach()
if(NOT "${CORVANELUMEDRA_SIGN_TIMESTAMP_URL}" STREQUAL "" AND NOT CORVANELUMEDRA_SIGN_TIMESTAMP_URL MATCHES "^https?://[^ \t\n\\\"]+$")
  corvanelumedra_setting_reject(CORVANELUMEDRA_SIGN_TIMESTAMP_URL
    "CORVANELUMEDRA_SIGN_TIMESTAMP_URL is not an http:// or https:// URL")
endif()
if("${CORVANELUMEDRA_SIGN_CERT}" STREQUAL "" AND "${CORVANELUMEDRA_SIGN_KEY}" STREQUAL "")
  set(CorvaneLumedra_SIGN OFF)
  foreach(var CORVANELUMEDRA_SIGN_PASS_FILE CORVANELUMEDRA_SIGN_PKCS11_MODULE CORVANELUMEDRA_SIGN_TIMESTAMP_URL)
    if(NOT "${${var}}" STREQUAL "")
      corvanelumedra_setting_reject(${var} "${var} is set but CORVANELUMEDRA_SIGN_CERT and CORVANELUMEDRA_SIGN_KEY "
        "are not: it belongs to the signing, which needs both")
    endif()
  endforeach()
elseif("${CORVANELUMEDRA_SIGN_CERT}" STREQUAL "" OR "${CORVANELUMEDRA_SIGN_KEY}" STREQUAL "")
  foreach(var CORVANELUMEDRA_SIGN_CERT CORVANELUMEDRA_SIGN_KEY)
    if("${${var}}" STREQUAL "")
      corvanelumedra_setting_reject(${var} "${var} is not set but the other signing setting is: give both, "
        "the certificate and its key, or neither")
    endif()
  endforeach()
else()
  set(CorvaneLumedra_SIGN ON)
  message(STATUS "Release DLLs are signed with the certificate ${CORVANELUMEDRA_SIGN_CERT}")
endif()
set(CorvaneLumedra_SIGN_TIMESTAMPED OFF)
if(CorvaneLumedra_SIGN AND NOT "${CORVANELUMEDRA_SIGN_TIMESTAMP_URL}" STREQUAL "")
  set(CorvaneLumedra_SIGN_TIMESTAMPED ON)
endif()

# CORVANELUMEDRA_SOURCE_URL: a URL prefix under which each commit's files
# can be fetched (<prefix>/<commit>/<path>), for the SourceLink stream of
# the MSVC-style PDBs; unset, the PDBs have none.
corvanelumedra_setting(CORVANELUMEDRA_SOURCE_URL)
if(NOT "${CORVANELUMEDRA_SOURCE_URL}" STREQUAL "" AND NOT CORVANELUMEDRA_SOURCE_URL MATCHES "^https?://[^ \t\n\\\"*]+$")
  corvanelumedra_setting_reject(CORVANELUMEDRA_SOURCE_URL "CORVANELUMEDRA_SOURCE_URL is not an http:// or https:// URL")
endif()

# corvanelumedra_write_settings(<dir> <key offset> <key image> <mask>): the
# header build_settings.h in <dir> (cmake/templates/build_settings.h.in)
# with these settings (the offset and the mask in decimal or 0x-prefixed
# hex, checked by the caller). The build's own settings are written to
# CorvaneLumedra_SETTINGS_DIR; tests write other sets for modules built with
# other settings. <dir> is the owner's alone (0700) and the header 0600: the
# tools that need the key image and mask (the key scan) read them from it,
# never from a command line.
function(corvanelumedra_write_settings dir offset image mask)
  math(EXPR CORVANE_KEY_OFFSET_VALUE "${offset}" OUTPUT_FORMAT DECIMAL)
  math(EXPR LUMEDRA_MASK_VALUE "${mask}" OUTPUT_FORMAT DECIMAL)
  set(LUMEDRA_KEY_IMAGE "${image}")
  corvanelumedra_private_dir(${dir})
  configure_file(${CorvaneLumedra_TEMPLATES}/build_settings.h.in ${dir}/build_settings.h @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE)
  # configure_file leaves an unchanged file's mode as it was.
  file(CHMOD ${dir}/build_settings.h PERMISSIONS OWNER_READ OWNER_WRITE)
endfunction()

# corvanelumedra_private_dir(<dir>): <dir>, made if need be, readable by
# its owner alone.
function(corvanelumedra_private_dir dir)
  file(MAKE_DIRECTORY ${dir})
  file(CHMOD ${dir} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endfunction()

set(CorvaneLumedra_SETTINGS_DIR ${PROJECT_BINARY_DIR}/settings)
corvanelumedra_write_settings(${CorvaneLumedra_SETTINGS_DIR} ${CORVANE_KEY_OFFSET_VALUE} ${LUMEDRA_KEY_IMAGE} ${LUMEDRA_MASK_VALUE})

# The key settings as an initial cache (cmake -C), for the configure steps
# of other trees that this build makes with its own settings (the MinGW test
# programs of an MSVC-style build, the signing test): they stand there as
# -D values would, but on no command line. FORCE: a later configure of that
# tree takes a changed value.
set(CorvaneLumedra_SETTINGS_CACHE ${CorvaneLumedra_SETTINGS_DIR}/settings.cmake)
set(cache_script "# The build settings of ${PROJECT_BINARY_DIR}, written by its configure step.\n")
foreach(var CORVANE_KEY_OFFSET LUMEDRA_KEY_IMAGE LUMEDRA_MASK)
  string(APPEND cache_script "set(${var} \"${${var}}\" CACHE STRING \"\" FORCE)\n")
endforeach()
file(CONFIGURE OUTPUT ${CorvaneLumedra_SETTINGS_CACHE} CONTENT "${cache_script}")
file(CHMOD ${CorvaneLumedra_SETTINGS_CACHE} PERMISSIONS OWNER_READ OWNER_WRITE)
