# The bindings for hosts in Python, Node.js and C# (bindings/<language>/),
# made by the configure step from their templates with the sizes of the
# public headers written in, into <build>/bindings/<language>/, and
# installed with the Development component, so that every release archive
# ships them under bindings/.
#
# The sizes and limits, from the one place that defines them: each
# "#define NAME <number>" of the public headers as the variable NAME
# (CORVANE_PART1_MAX_KEY, CORVANE_PART3_OUT_SIZE, LUMEDRA_KEY_SIZE, ...),
# for the bindings and the host authors' README (cmake/HostReadme.cmake).
foreach(header corvane.h lumedra.h)
  file(STRINGS ${CorvaneLumedra_INCLUDE_DIR}/${header} defines REGEX "^#define [A-Z0-9_]+ [0-9]+$")
  foreach(define IN LISTS defines)
    string(REGEX REPLACE "^#define ([A-Z0-9_]+) ([0-9]+)$" "\\1;\\2" define "${define}")
    list(GET define 0 name)
    list(GET define 1 ${name})
  endforeach()
endforeach()
# The Node.js binding's koffi: the version its tests run with, pinned in
# tests/bindings/node/runtimes (package.json and its lock).
file(READ ${PROJECT_SOURCE_DIR}/tests/bindings/node/runtimes/package.json runtimes)
string(JSON CorvaneLumedra_KOFFI_VERSION GET "${runtimes}" dependencies koffi)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/tests/bindings/node/runtimes/package.json)
set(CorvaneLumedra_BINDINGS_DIR ${PROJECT_BINARY_DIR}/bindings)
# <language>|<file>,...: the files of bindings/<language>/, a ".in" one
# filled in. CorvaneLumedra_BINDING_FILES: each as <path in the archive>=<built file>.
set(CorvaneLumedra_BINDINGS
  "python|README.md,corvanelumedra.py.in"
  "node|README.md,package.json.in,corvanelumedra.cjs.in,corvanelumedra.mjs"
  "csharp|README.md,CorvaneLumedra.cs.in")
set(CorvaneLumedra_BINDING_FILES "")
foreach(binding IN LISTS CorvaneLumedra_BINDINGS)
  string(REPLACE "|" ";" binding "${binding}")
  string(REPLACE "," ";" binding "${binding}")
  list(POP_FRONT binding language)
  foreach(file IN LISTS binding)
    set(source ${PROJECT_SOURCE_DIR}/bindings/${language}/${file})
    string(REGEX REPLACE "[.]in$" "" name ${file})
    if(file MATCHES "[.]in$")
      configure_file(${source} ${CorvaneLumedra_BINDINGS_DIR}/${language}/${name} @ONLY)
    else()
      configure_file(${source} ${CorvaneLumedra_BINDINGS_DIR}/${language}/${name} COPYONLY)
    endif()
    install(FILES ${CorvaneLumedra_BINDINGS_DIR}/${language}/${name} DESTINATION bindings/${language}
      COMPONENT Development)
    list(APPEND CorvaneLumedra_BINDING_FILES bindings/${language}/${name}=${CorvaneLumedra_BINDINGS_DIR}/${language}/${name})
  endforeach()
endforeach()
