# One way to build our shared libraries, so that Corvane and Lumedra keep the
# same export discipline:
#  - the module-definition file is the one list of exports: on Windows it is
#    handed to the linker (names and ordinals), on Linux a version script is
#    made from it, and everything else stays hidden;
#  - no lib prefix on Windows (Corvane.dll); a minimal DLL: no start-up code,
#    so no entry point, no TLS directory and no constructor tables, and the
#    import table holds just the C runtime functions that our code calls
#    (msvcrt.dll with MinGW, ucrtbase.dll with the MSVC toolchain); unwind
#    data on 64-bit machines only (x86 unwinds by frame chain) and NO_SEH;
#    with MinGW stripped, with its debug information in <name>.dll.debug
#    beside it (linked by .gnu_debuglink); with the MSVC toolchain a
#    <name>.pdb beside it;
#  - hardened as the Windows binary rules ask (docs/windows.md): stack
#    checks whose cookie the loader sets through the DLL's own load config
#    (windows/load_config.c), Control Flow Guard and the CET marker where
#    the toolchain has them;
#  - no exceptions, no RTTI, warnings are errors, each in the spelling of
#    the compiler family (MSVC and clang-cl under if(MSVC), GCC and clang
#    otherwise);
#  - what ships it: on Windows a VERSIONINFO resource made from
#    templates/version.rc.in with the project's version (data only, no
#    code) and both import libraries, <name>.lib for hosts linked with the
#    MSVC toolchain and <name>.dll.a for MinGW, one from the linker and the
#    other from the .def file with llvm-dlltool; install rules in two
#    components, Runtime (the DLL or .so) and Development (import libraries,
#    C and C++ headers, CMake package, on Linux a pkg-config file), and a
#    CMake package <name>Config.cmake with <name>ConfigVersion.cmake, so
#    that an outside project can find_package(<name>) and link
#    <name>::<name>, or <name>::cxx for the C++ API.

# The machine's facts (CorvaneLumedra_UNWIND_TABLES, CorvaneLumedra_CET, ...)
# come from cmake/Machine.cmake.
if(MINGW)
  # tools/pe_load_config.py, a step of every MinGW link.
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
endif()

if(MSVC)
  # Our code is built without exceptions (/EHs-c-, per target): CMake's
  # default /EHsc would meet it on the same command line.
  string(REPLACE "/EHsc" "" CMAKE_CXX_FLAGS "${CMAKE_CXX_FLAGS}")
endif()

include(CMakePackageConfigHelpers)

# The public headers as hosts get them, in <build>/include: the C headers
# made from <library>/include/<library>.h.in with the version of VERSION
# (CORVANE_VERSION_MAJOR, ...), the C++ headers copied beside them. The
# libraries, the tests and the hosts compile against this folder, and each
# library installs its own headers from it (HEADERS of
# corvanelumedra_shared_library).
set(CorvaneLumedra_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)
foreach(header corvane/include/corvane.h.in corvane/include/corvane.hpp lumedra/include/lumedra.h.in
    lumedra/include/lumedra.hpp common/include/corvanelumedra_loader.hpp)
  get_filename_component(name ${header} NAME)
  if(name MATCHES "[.]in$")
    string(REGEX REPLACE "[.]in$" "" name ${name})
    configure_file(${PROJECT_SOURCE_DIR}/${header} ${CorvaneLumedra_INCLUDE_DIR}/${name} @ONLY)
  else()
    configure_file(${PROJECT_SOURCE_DIR}/${header} ${CorvaneLumedra_INCLUDE_DIR}/${name} COPYONLY)
  endif()
endforeach()

set(CorvaneLumedra_PRODUCT_NAME "Corvane and Lumedra")
set(CorvaneLumedra_COPYRIGHT "Copyright (c) 2026 The Corvane and Lumedra authors. MIT licence.")
# A build with the published key says so in its version resource
# (VS_FF_SPECIALBUILD and this SpecialBuild text), so that a DLL copied out
# of its archive still tells; a release build has neither.
set(CorvaneLumedra_DEMO_SPECIAL_BUILD "Demonstration build: its key is published, not for real use")

# corvanelumedra_write_file(<file> <text> [PRIVATE]): <file> holds <text>,
# as it is (no @NAME@ or ${NAME} replaced), touched only when that changes
# it. PRIVATE, for a file that holds secret settings: readable and writable
# by its owner alone (0600), from before the text is in it.
function(corvanelumedra_write_file file text)
  if("PRIVATE" IN_LIST ARGN)
    file(WRITE ${file}.new "")
    file(CHMOD ${file}.new PERMISSIONS OWNER_READ OWNER_WRITE)
  endif()
  file(WRITE ${file}.new "${text}")
  file(COPY_FILE ${file}.new ${file} ONLY_IF_DIFFERENT)
  file(REMOVE ${file}.new)
  if("PRIVATE" IN_LIST ARGN)
    file(CHMOD ${file} PERMISSIONS OWNER_READ OWNER_WRITE)
  endif()
endfunction()

# corvanelumedra_version_resource(<target> <description>)
function(corvanelumedra_version_resource target description)
  set(CorvaneLumedra_RC_NAME ${target})
  set(CorvaneLumedra_RC_FILE_NAME ${target}.dll)
  set(CorvaneLumedra_RC_DESCRIPTION "${description}")
  set(tweak 0)
  if(NOT "${PROJECT_VERSION_TWEAK}" STREQUAL "")
    set(tweak ${PROJECT_VERSION_TWEAK})
  endif()
  set(CorvaneLumedra_RC_VERSION_COMMAS
    "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},${tweak}")
  set(CorvaneLumedra_RC_FILE_FLAGS 0)
  set(CorvaneLumedra_RC_SPECIAL_BUILD "")
  if(CorvaneLumedra_DEMO_KEY)
    set(CorvaneLumedra_RC_FILE_FLAGS VS_FF_SPECIALBUILD)
    set(CorvaneLumedra_RC_SPECIAL_BUILD "\n      VALUE \"SpecialBuild\", \"${CorvaneLumedra_DEMO_SPECIAL_BUILD}\"")
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${CorvaneLumedra_TEMPLATES}/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

# corvanelumedra_dlltool_command(<output> <def file> [KILL_AT]): a custom
# command that makes the import library <output> from a .def file with
# llvm-dlltool, for this build's machine (CorvaneLumedra_DLLTOOL_MACHINE,
# cmake/Machine.cmake). KILL_AT: the .def names carry the __stdcall @n,
# which the imported names do not.
function(corvanelumedra_dlltool_command output def_file)
  cmake_parse_arguments(ARG "KILL_AT" "" "" ${ARGN})
  corvanelumedra_llvm_tool(CorvaneLumedra_LLVM_DLLTOOL llvm-dlltool "which makes import libraries from .def files")
  set(kill_at "")
  if(ARG_KILL_AT)
    set(kill_at -k)
  endif()
  get_filename_component(name ${output} NAME)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CorvaneLumedra_LLVM_DLLTOOL} -m ${CorvaneLumedra_DLLTOOL_MACHINE} ${kill_at} -d ${def_file} -l ${output}
    DEPENDS ${def_file}
    COMMENT "Generating the import library ${name}"
    VERBATIM)
endfunction()

# corvanelumedra_import_libraries(<target> <def file>): both import libraries of a
# DLL, <target>.lib for the MSVC toolchain and <target>.dll.a for MinGW. The
# build's own linker makes the one of its family; the other is made from the
# .def file with llvm-dlltool beside it, brought up to date whenever <target>
# is built, and installed to lib/ (Development). The .def file is installed
# there too, for hosts that make an import library with their own tools. The
# exports are cdecl with plain names: on x86 each gets the symbols _Name and
# __imp__Name and is imported by the name without the underscore. The
# properties CorvaneLumedra_MSVC_IMPORT_LIBRARY, CorvaneLumedra_GNU_IMPORT_LIBRARY
# and CorvaneLumedra_DEF_FILE name the files.
function(corvanelumedra_import_libraries target def_file)
  get_target_property(dir ${target} ARCHIVE_OUTPUT_DIRECTORY)
  if(NOT dir)
    set(dir ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  set_target_properties(${target} PROPERTIES
    CorvaneLumedra_MSVC_IMPORT_LIBRARY ${dir}/${target}.lib CorvaneLumedra_GNU_IMPORT_LIBRARY ${dir}/${target}.dll.a
    CorvaneLumedra_DEF_FILE ${def_file})
  if(MSVC)
    set(made ${dir}/${target}.dll.a)
  else()
    set(made ${dir}/${target}.lib)
  endif()
  corvanelumedra_dlltool_command(${made} ${def_file})
  add_custom_target(${target}_other_import_library ALL DEPENDS ${made})
  add_dependencies(${target} ${target}_other_import_library)
  install(FILES ${made} ${def_file} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
endfunction()

# corvanelumedra_install_library(<target> INCLUDE <header dir> HEADERS <file>...)
function(corvanelumedra_install_library target)
  cmake_parse_arguments(ARG "" "INCLUDE" "HEADERS" ${ARGN})
  set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/${target})
  install(TARGETS ${target} EXPORT ${target}Targets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
  list(TRANSFORM ARG_HEADERS PREPEND ${ARG_INCLUDE}/)
  install(FILES ${ARG_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)
  # <target>::cxx: the C++ API of the headers (corvane.hpp, lumedra.hpp)
  # over the library linked at build time, for C++17 and later; the loader
  # in them links the system's dynamic loader.
  add_library(${target}_cxx INTERFACE)
  add_library(${target}::cxx ALIAS ${target}_cxx)
  set_target_properties(${target}_cxx PROPERTIES EXPORT_NAME cxx)
  target_link_libraries(${target}_cxx INTERFACE ${target} ${CMAKE_DL_LIBS})
  target_compile_features(${target}_cxx INTERFACE cxx_std_17)
  install(TARGETS ${target}_cxx EXPORT ${target}Targets)
  install(EXPORT ${target}Targets NAMESPACE ${target}:: DESTINATION ${package_dir} COMPONENT Development)

  set(CorvaneLumedra_PACKAGE ${target})
  if(WIN32)
    set(CorvaneLumedra_PACKAGE_WINDOWS ON)
  else()
    set(CorvaneLumedra_PACKAGE_WINDOWS OFF)
  endif()
  set(config ${CMAKE_CURRENT_BINARY_DIR}/${target}Config.cmake)
  set(config_version ${CMAKE_CURRENT_BINARY_DIR}/${target}ConfigVersion.cmake)
  configure_package_config_file(${CorvaneLumedra_TEMPLATES}/PackageConfig.cmake.in ${config}
    INSTALL_DESTINATION ${package_dir} PATH_VARS CMAKE_INSTALL_LIBDIR)
  write_basic_package_version_file(${config_version}
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${config} ${config_version} DESTINATION ${package_dir} COMPONENT Development)

  # Linux: <lower-case name>.pc in lib/pkgconfig for hosts built with
  # pkg-config, relative to its own folder, as the CMake package is.
  if(NOT WIN32)
    string(TOLOWER ${target} CorvaneLumedra_PC_NAME)
    get_target_property(CorvaneLumedra_PC_DESCRIPTION ${target} CorvaneLumedra_DESCRIPTION)
    string(REGEX REPLACE "[^/]+" ".." CorvaneLumedra_PC_UP ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
    set(pc ${CMAKE_CURRENT_BINARY_DIR}/${CorvaneLumedra_PC_NAME}.pc)
    configure_file(${CorvaneLumedra_TEMPLATES}/pkg-config.pc.in ${pc} @ONLY)
    install(FILES ${pc} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT Development)
  endif()
endfunction()

# Compile options for all of our own code (libraries, tests, tools).
function(corvanelumedra_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /WX)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wcast-qual -Werror)
  endif()
endfunction()

# corvanelumedra_split_debug_info(<target> [NO_INSTALL]): after each link, the
# DLL's debug information goes to <file>.debug beside it, and the DLL itself
# is stripped and names that file in its .gnu_debuglink section (with its
# checksum), so a debugger finds it. objcopy and strip stamp the PE header
# with SOURCE_DATE_EPOCH, which keeps the result reproducible. The .debug
# file is installed (component Debug) unless NO_INSTALL is given.
function(corvanelumedra_split_debug_info target)
  cmake_parse_arguments(ARG "NO_INSTALL" "" "" ${ARGN})
  set(dll $<TARGET_FILE:${target}>)
  set(env ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${CorvaneLumedra_SOURCE_DATE_EPOCH})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${env} ${CMAKE_OBJCOPY} --only-keep-debug ${dll} ${dll}.debug
    COMMAND ${env} ${CMAKE_STRIP} --strip-all ${dll}
    COMMAND ${env} ${CMAKE_OBJCOPY} --add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug ${dll}
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    VERBATIM)
  if(NOT ARG_NO_INSTALL)
    install(FILES $<TARGET_FILE:${target}>.debug DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Debug)
  endif()
endfunction()

# The folder that the PDBs name as their sources' root, in place of the
# checkout's; with CORVANELUMEDRA_SOURCE_URL and a commit, sourcelink.json
# maps it to <URL>/<commit>/, the SourceLink stream of every PDB
# (CorvaneLumedra_SOURCE_LINK: that URL prefix).
set(CorvaneLumedra_PDB_SOURCE_ROOT "C:\\CorvaneLumedra")
set(CorvaneLumedra_SOURCE_LINK "")
if(MSVC AND NOT "${CORVANELUMEDRA_SOURCE_URL}" STREQUAL "")
  if(CorvaneLumedra_SOURCE_COMMIT MATCHES "^[0-9a-f]+$")
    string(REGEX REPLACE "/+$" "" url "${CORVANELUMEDRA_SOURCE_URL}")
    set(CorvaneLumedra_SOURCE_LINK "${url}/${CorvaneLumedra_SOURCE_COMMIT}/")
    string(REPLACE "\\" "\\\\" root "${CorvaneLumedra_PDB_SOURCE_ROOT}")
    corvanelumedra_write_file(${PROJECT_BINARY_DIR}/sourcelink.json
      "{\"documents\":{\"${root}\\\\*\":\"${CorvaneLumedra_SOURCE_LINK}*\"}}\n")
  else()
    message(WARNING "CORVANELUMEDRA_SOURCE_URL is set, but this tree is no git checkout or has uncommitted "
      "changes: the PDBs get no SourceLink stream, as no commit holds these sources")
  endif()
endif()

# corvanelumedra_pdb(<target> [NO_INSTALL]): the MSVC-style DLL's debug
# information in <name>.pdb beside it, the same bytes from any build
# directory: the objects' CodeView (/Z7, corvanelumedra_module) reaches
# the linker by paths relative to the build tree, which the PDB records
# against a fixed base (/PDBSOURCEPATH) in place of the build's; the DLL's
# debug directory names the PDB by its file name alone (/PDBALTPATH), and
# /Brepro derives the PDB's signature from its content. The .pdb is
# installed (component Debug) unless NO_INSTALL is given.
function(corvanelumedra_pdb target)
  cmake_parse_arguments(ARG "NO_INSTALL" "" "" ${ARGN})
  target_link_options(${target} PRIVATE /DEBUG /PDBALTPATH:%_PDB% /PDBSOURCEPATH:${CorvaneLumedra_PDB_SOURCE_ROOT})
  if(CorvaneLumedra_SOURCE_LINK)
    # By its path in the build tree: the .pdb records the linker's command line.
    target_link_options(${target} PRIVATE /pdbstream:sourcelink=sourcelink.json)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PROJECT_BINARY_DIR}/sourcelink.json)
  endif()
  if(NOT ARG_NO_INSTALL)
    install(FILES $<TARGET_PDB_FILE:${target}> DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Debug)
  endif()
endfunction()

# corvanelumedra_def_exports(<def file> <names var> <exports var> <dll var>): what a
# .def file declares: the export names, the same as Name=ordinal (the form
# the binary checks take) and the DLL name of its LIBRARY line.
function(corvanelumedra_def_exports def_file names_var exports_var dll_var)
  # A changed .def file configures afresh: the version script and the
  # checks' export lists come from it.
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${def_file}")
  file(STRINGS "${def_file}" lines REGEX "^[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]+@[0-9]+")
  set(names "")
  set(exports "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]+@([0-9]+).*" "\\1;\\2" export "${line}")
    list(GET export 0 name)
    list(GET export 1 ordinal)
    list(APPEND names ${name})
    list(APPEND exports ${name}=${ordinal})
  endforeach()
  file(STRINGS "${def_file}" library REGEX "^LIBRARY[ \t]")
  string(REGEX REPLACE "^LIBRARY[ \t]+([^ \t]+).*" "\\1" dll "${library}")
  if(NOT names OR NOT dll)
    message(FATAL_ERROR "${def_file}: no LIBRARY line or no exports")
  endif()
  set(${names_var} ${names} PARENT_SCOPE)
  set(${exports_var} ${exports} PARENT_SCOPE)
  set(${dll_var} ${dll} PARENT_SCOPE)
endfunction()

# corvanelumedra_debug_info(<target>): debug information for the code of a
# DLL (its modules and the load config): with MinGW DWARF (-g) for the
# separate .debug file; with the MSVC toolchain CodeView in each object file
# (/Z7), which the linker gathers into the DLL's .pdb, with SHA-256 source
# checksums (/ZH:SHA_256), and not the compiler's command line, which names
# the build's paths.
function(corvanelumedra_debug_info target)
  if(MINGW)
    target_compile_options(${target} PRIVATE -g)
  elseif(MSVC)
    target_compile_options(${target} PRIVATE /Z7 /ZH:SHA_256 -gno-codeview-command-line)
  endif()
endfunction()

# corvanelumedra_hardening_options(<target>): the compile options of code
# that goes into our Windows DLLs: stack checks (/GS, or GCC's
# -fstack-protector-strong) reading the cookie of windows/load_config.c;
# Control Flow Guard's table of call targets (/guard:cf; GCC has no CFG);
# no unwind tables where the machine needs none (x86: no exception or
# handler unwinds through this code, and the system walks x86 frames by
# their chain).
function(corvanelumedra_hardening_options target)
  if(NOT WIN32)
    return()
  endif()
  if(MSVC)
    target_compile_options(${target} PRIVATE /GS /guard:cf)
  else()
    target_compile_options(${target} PRIVATE -fstack-protector-strong)
  endif()
  if(MINGW AND NOT CorvaneLumedra_UNWIND_TABLES)
    target_compile_options(${target} PRIVATE -fno-asynchronous-unwind-tables -fno-unwind-tables)
  endif()
endfunction()

# The object library corvanelumedra_load_config, windows/load_config.c (the
# stack cookie, its check and failure routines and the load config
# directory that names the cookie), linked into every DLL. The import
# library CorvaneLumedra_UCRT_LIBRARY, ucrtbase.lib made from
# windows/ucrtbase.def (there is no Visual Studio here to bring one) by the
# target corvanelumedra_ucrt, for the MSVC toolchain's DLLs and for the
# MSVC-style test hosts of every Windows build's tests.
if(WIN32)
  add_library(corvanelumedra_load_config OBJECT ${PROJECT_SOURCE_DIR}/windows/load_config.c)
  corvanelumedra_warnings(corvanelumedra_load_config)
  corvanelumedra_hardening_options(corvanelumedra_load_config)
  target_compile_definitions(corvanelumedra_load_config PRIVATE
    CORVANELUMEDRA_DEFAULT_COOKIE=${CorvaneLumedra_DEFAULT_COOKIE}
    CORVANELUMEDRA_LOAD_CONFIG_SIZE=${CorvaneLumedra_LOAD_CONFIG_SIZE})
  corvanelumedra_debug_info(corvanelumedra_load_config)
  if(CMAKE_C_COMPILER_ID STREQUAL "GNU")
    # The stack check walks into __stack_chk_fail: the same reports as
    # the modules'.
    target_compile_options(corvanelumedra_load_config PRIVATE -fstack-usage -fcallgraph-info=su)
  endif()
endif()
if(MSVC OR (WIN32 AND CorvaneLumedra_BUILD_TESTS))
  set(CorvaneLumedra_UCRT_LIBRARY ${PROJECT_BINARY_DIR}/crt/ucrtbase.lib)
  corvanelumedra_dlltool_command(${CorvaneLumedra_UCRT_LIBRARY} ${PROJECT_SOURCE_DIR}/windows/ucrtbase.def)
  add_custom_target(corvanelumedra_ucrt ALL DEPENDS ${CorvaneLumedra_UCRT_LIBRARY})
endif()

# corvanelumedra_module(<target> [LIBRARY <name>] SOURCES <file>... [SETTINGS <dir>]):
# code for a DLL as an object library, built the way the libraries are.
# LIBRARY: the code of the library in the folder <name>, SOURCES in its
# src/, with its public header (include/) and internal ones (src/) for
# everything that links it, and <NAME>_BUILD for its own sources (without
# it, SOURCES as given: a test DLL). SETTINGS: the directory of the
# build_settings.h it is built with (CorvaneLumedra_SETTINGS_DIR, the
# build's own settings, unless given). The libraries call it through
# corvane_module (corvane/Corvane.cmake) and lumedra_module
# (lumedra/Lumedra.cmake).
function(corvanelumedra_module target)
  cmake_parse_arguments(ARG "" "LIBRARY;SETTINGS" "SOURCES" ${ARGN})
  if(NOT ARG_SETTINGS)
    set(ARG_SETTINGS ${CorvaneLumedra_SETTINGS_DIR})
  endif()
  if(ARG_LIBRARY)
    set(dir ${PROJECT_SOURCE_DIR}/${ARG_LIBRARY})
    list(TRANSFORM ARG_SOURCES PREPEND ${dir}/src/)
  endif()
  add_library(${target} OBJECT ${ARG_SOURCES})
  if(ARG_LIBRARY)
    string(TOUPPER ${ARG_LIBRARY} upper)
    target_compile_definitions(${target} PRIVATE ${upper}_BUILD)
    target_include_directories(${target} PUBLIC ${CorvaneLumedra_INCLUDE_DIR} ${dir}/src)
    # The wipe of memory that held key material, shared by both libraries.
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/common/secure_wipe.cpp)
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/common)
  endif()
  corvanelumedra_warnings(${target})
  if(MSVC)
    target_compile_options(${target} PRIVATE /EHs-c- /GR-)
  else()
    target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
  endif()
  corvanelumedra_hardening_options(${target})
  if(WIN32)
    # A program that links the module's objects gets the cookie they read.
    target_sources(${target} INTERFACE $<TARGET_OBJECTS:corvanelumedra_load_config>)
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # Per-function stack usage (.su) and the call graph with it (.ci) beside
    # each object file, for the stack check (tools/binary_check.py stack).
    target_compile_options(${target} PRIVATE -fstack-usage -fcallgraph-info=su)
  endif()
  # build_settings.h, for the module and everything that links it.
  target_include_directories(${target} PUBLIC ${ARG_SETTINGS})
  corvanelumedra_debug_info(${target})
  set_target_properties(${target} PROPERTIES
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# corvanelumedra_shared_library(<name> MODULE <object lib> DEF <file.def> INCLUDE <dir>
#                        [HEADERS <file of dir>...]
#                        MSVCRT_IMPORTS <function>... UCRT_IMPORTS <function>...
#                        [DESCRIPTION <text for the version resource>] [NO_INSTALL])
# HEADERS: the public headers that the library installs.
# MSVCRT_IMPORTS, UCRT_IMPORTS: the exact import table of the DLL, every C
# runtime function that the code calls, from msvcrt.dll (MinGW) and from
# ucrtbase.dll (MSVC toolchain); the binary check holds the DLL to it.
# NO_INSTALL: a library for the tests alone, built like the others but
# neither installed nor packaged, with no second import library.
# The properties CorvaneLumedra_EXPORTS (Name=ordinal...), CorvaneLumedra_DLL_NAME (the
# .def file's LIBRARY), CorvaneLumedra_DESCRIPTION, CorvaneLumedra_WINDOWS_CRT,
# CorvaneLumedra_WINDOWS_IMPORTS and CorvaneLumedra_HARDENING (the options of
# tools/binary_check.py hardening) hand the binary checks what the library
# must hold.
function(corvanelumedra_shared_library name)
  cmake_parse_arguments(ARG "NO_INSTALL" "MODULE;DEF;INCLUDE;DESCRIPTION" "HEADERS;MSVCRT_IMPORTS;UCRT_IMPORTS" ${ARGN})
  if(NOT ARG_DESCRIPTION)
    set(ARG_DESCRIPTION "${name} shared library")
  endif()
  add_library(${name} SHARED $<TARGET_OBJECTS:${ARG_MODULE}>)
  add_library(${name}::${name} ALIAS ${name})
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${ARG_INCLUDE}> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  set_target_properties(${name} PROPERTIES LINKER_LANGUAGE CXX)
  corvanelumedra_def_exports("${ARG_DEF}" names exports dll)
  set_target_properties(${name} PROPERTIES
    CorvaneLumedra_EXPORTS "${exports}" CorvaneLumedra_DLL_NAME ${dll} CorvaneLumedra_DESCRIPTION "${ARG_DESCRIPTION}")
  if(MSVC)
    set(imports ${ARG_UCRT_IMPORTS})
    set_property(TARGET ${name} PROPERTY CorvaneLumedra_WINDOWS_CRT ucrtbase.dll)
  else()
    set(imports ${ARG_MSVCRT_IMPORTS})
    set_property(TARGET ${name} PROPERTY CorvaneLumedra_WINDOWS_CRT msvcrt.dll)
  endif()
  list(SORT imports)
  set_property(TARGET ${name} PROPERTY CorvaneLumedra_WINDOWS_IMPORTS ${imports})
  set(no_install "")
  if(ARG_NO_INSTALL)
    set(no_install NO_INSTALL)
  endif()
  if(WIN32 AND NOT MSVC)
    target_sources(${name} PRIVATE ${ARG_DEF})
  endif()
  if(WIN32)
    target_sources(${name} PRIVATE $<TARGET_OBJECTS:corvanelumedra_load_config>)
    add_dependencies(${name} corvanelumedra_load_config)
    corvanelumedra_version_resource(${name} "${ARG_DESCRIPTION}")
    # VERSION gives the image version (major.minor) in the PE header.
    set_target_properties(${name} PROPERTIES VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
    # The hardening that the links below give, for the binary checks: ASLR
    # and DEP everywhere, 64-bit ASLR, the load config and its cookie from
    # the machine, the rest from the toolchain.
    set(characteristics DYNAMIC_BASE NX_COMPAT)
    if(CorvaneLumedra_HIGH_ENTROPY_VA)
      list(APPEND characteristics HIGH_ENTROPY_VA)
    endif()
    set(hardening --load-config-size ${CorvaneLumedra_LOAD_CONFIG_SIZE}
      --default-cookie ${CorvaneLumedra_DEFAULT_COOKIE})
    if(CorvaneLumedra_UNWIND_TABLES)
      list(APPEND hardening --unwind)
    endif()
    if(MSVC)
      set_target_properties(${name} PROPERTIES PREFIX "" IMPORT_PREFIX "")
      # The same minimal DLL: /NOENTRY gives entry point 0, /NODEFAULTLIB
      # links nothing but ucrtbase.dll's import library (the linker marks
      # the DLL NO_SEH on x86, as it registers no handler), /Brepro writes
      # a hash in place of the time stamp. /GUARD:CF fills the load config's
      # guard fields (the table of call targets and the flags) from the
      # __guard_* symbols it defines; 64-bit images get HIGH_ENTROPY_VA by
      # default.
      target_link_libraries(${name} PRIVATE ${CorvaneLumedra_UCRT_LIBRARY})
      add_dependencies(${name} corvanelumedra_ucrt)
      target_link_options(${name} PRIVATE /NOENTRY /NODEFAULTLIB /DYNAMICBASE /NXCOMPAT /GUARD:CF /Brepro)
      # GuardFlags 0x10500: CF_INSTRUMENTED, CF_FUNCTION_TABLE_PRESENT and
      # CF_LONGJUMP_TABLE_PRESENT (lld-link 16 names the table of longjmp
      # targets too, empty here).
      list(APPEND characteristics GUARD_CF)
      list(APPEND hardening --guard-flags 0x10500)
      if(CorvaneLumedra_PE_MACHINE STREQUAL "x86-64")
        # clang-cl's x64 code calls through the dispatch pointer, which
        # windows/load_config.c defines and the load config names.
        list(APPEND hardening --guard-dispatch)
      endif()
      if(NOT CorvaneLumedra_UNWIND_TABLES)
        # lld-link marks NO_SEH where it has a meaning: x86, not the machines
        # that unwind by table.
        list(APPEND characteristics NO_SEH)
      endif()
      if(CorvaneLumedra_CET)
        target_link_options(${name} PRIVATE /CETCOMPAT)
        list(APPEND hardening --cet)
      endif()
      # The oldest Windows the DLL is for (cmake/Machine.cmake).
      target_link_options(${name} PRIVATE /OSVERSION:${CorvaneLumedra_WINDOWS_MIN_VERSION}
        /SUBSYSTEM:WINDOWS,${CorvaneLumedra_WINDOWS_MIN_VERSION})
      # The .def file by a path relative to the build tree, where the linker
      # runs: the .pdb records the linker's command line.
      set(def ${CMAKE_CURRENT_BINARY_DIR}/${name}.def)
      configure_file(${ARG_DEF} ${def} COPYONLY)
      file(RELATIVE_PATH def_in_build ${PROJECT_BINARY_DIR} ${def})
      target_link_options(${name} PRIVATE /DEF:${def_in_build})
      set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${def})
      corvanelumedra_pdb(${name} ${no_install})
    else()
      set_target_properties(${name} PROPERTIES PREFIX "" IMPORT_PREFIX "" IMPORT_SUFFIX ".dll.a")
      # No start-up files and no default libraries: the DLL gets no entry
      # point (0, as the MSVC linker's /NOENTRY gives; the loader then reports
      # success for every reason), and links only msvcrt.dll's import library
      # and libgcc for any helper the compiler calls.
      target_link_options(${name} PRIVATE
        -nostartfiles -nostdlib -Wl,-e,0
        -Wl,--no-undefined -Wl,--dynamicbase -Wl,--nxcompat -Wl,--no-seh -Wl,--no-insert-timestamp)
      list(APPEND characteristics NO_SEH)
      target_link_libraries(${name} PRIVATE msvcrt gcc)
      # The oldest Windows the DLL is for (cmake/Machine.cmake).
      string(REPLACE "." ";" version ${CorvaneLumedra_WINDOWS_MIN_VERSION})
      list(GET version 0 major)
      list(GET version 1 minor)
      target_link_options(${name} PRIVATE -Wl,--major-os-version,${major},--minor-os-version,${minor}
        -Wl,--major-subsystem-version,${major},--minor-subsystem-version,${minor})
      if(CorvaneLumedra_HIGH_ENTROPY_VA)
        target_link_options(${name} PRIVATE -Wl,--high-entropy-va)
      endif()
      # GNU ld leaves the load config data directory empty: point it at
      # _load_config_used, before the debug split strips the symbols.
      add_custom_command(TARGET ${name} POST_BUILD
        COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/pe_load_config.py $<TARGET_FILE:${name}>
        VERBATIM)
      corvanelumedra_split_debug_info(${name} ${no_install})
    endif()
    list(JOIN characteristics "," characteristics)
    set_property(TARGET ${name} PROPERTY CorvaneLumedra_HARDENING --dll-characteristics=${characteristics} ${hardening})
    if(NOT ARG_NO_INSTALL)
      corvanelumedra_import_libraries(${name} ${ARG_DEF})
    endif()
  else()
    set(map "${CMAKE_CURRENT_BINARY_DIR}/${name}.map")
    list(JOIN names ";\n    " globals)
    file(CONFIGURE OUTPUT "${map}" CONTENT "{\n  global:\n    ${globals};\n  local: *;\n};\n")
    set_target_properties(${name} PROPERTIES
      VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
      LINK_DEPENDS "${map}")
    target_link_options(${name} PRIVATE
      "-Wl,--version-script=${map}" -Wl,--no-undefined -Wl,--as-needed
      -Wl,--exclude-libs,ALL -Wl,-z,relro -Wl,-z,now -Wl,-z,noexecstack)
  endif()
  if(NOT ARG_NO_INSTALL)
    corvanelumedra_install_library(${name} INCLUDE ${ARG_INCLUDE} HEADERS ${ARG_HEADERS})
  endif()
endfunction()
