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
# The Node.js binding's koffi: the version its tests run with, as the lock
# of tests/bindings/node/runtimes (which npm ci installs) pins it.
set(lock ${PROJECT_SOURCE_DIR}/tests/bindings/node/runtimes/package-lock.json)
file(READ ${lock} runtimes)
string(JSON CorvaneLumedra_KOFFI_VERSION GET "${runtimes}" packages node_modules/koffi version)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${lock})
set(CorvaneLumedra_BINDINGS_DIR ${PROJECT_BINARY_DIR}/bindings)
# The packages' versions: the project's, marked in a demonstration build so
# that no host takes such a package for a release by accident: a prerelease
# for npm and NuGet (1.0.0-demo), a local version for Python (1.0.0+demo,
# which has no prerelease of that name).
set(CorvaneLumedra_PACKAGE_VERSION ${PROJECT_VERSION})
set(CorvaneLumedra_PYTHON_VERSION ${PROJECT_VERSION})
if(CorvaneLumedra_DEMO_KEY)
  string(APPEND CorvaneLumedra_PACKAGE_VERSION -demo)
  string(APPEND CorvaneLumedra_PYTHON_VERSION +demo)
endif()
# <language>|<file>,...: the files of bindings/<language>/, a ".in" one
# filled in. CorvaneLumedra_BINDING_FILES: each as <path in the archive>=<built file>.
set(CorvaneLumedra_BINDINGS
  "python|README.md,corvanelumedra.py.in"
  "node|README.md,package.json.in,corvanelumedra.cjs.in,corvanelumedra.mjs,index.d.ts"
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

# The C# binding as an assembly, CorvaneLumedra.dll with its XML
# documentation, for .NET Framework 2.0 and later, Mono and .NET: built by
# Mono's mcs with -sdk:2, the lowest framework it builds for (Mono here has
# netstandard.dll only as a facade of type forwards, no contract that a
# netstandard2.0 assembly could be compiled against). mcs draws a random
# MVID, which tools/assembly_mvid.py replaces with one from the content, so
# a rebuild gives the same bytes. Built where mcs is found; shipped in
# bindings/csharp/ of the archives and in the NuGet package
# CorvaneLumedra.<version>.nupkg (target nuget_package: this tree's
# libraries under runtimes/<rid>/native/; scripts/release.sh packs those of
# every release archive into one).
find_package(Python3 COMPONENTS Interpreter)
find_program(CorvaneLumedra_MCS mcs DOC "Mono's C# compiler (Debian's mono-mcs): the C# binding's assembly and tests")
find_program(CorvaneLumedra_NUGET nuget DOC "Debian's nuget: the NuGet package")
set(CorvaneLumedra_NUGET_FRAMEWORK net20)
set(CorvaneLumedra_NUGET_DESCRIPTION "Corvane and Lumedra for .NET: the two native libraries for Windows (x86, x64, ARM64) and Linux (x64, ARM64) and safe classes that size their buffers and check their arguments")
if(CorvaneLumedra_DEMO_KEY)
  string(APPEND CorvaneLumedra_NUGET_DESCRIPTION ". Demonstration build: its key is published, not for real use")
endif()
set(CorvaneLumedra_NUGET_NAME CorvaneLumedra.${CorvaneLumedra_PACKAGE_VERSION}.nupkg)
set(csharp ${CorvaneLumedra_BINDINGS_DIR}/csharp)
set(CorvaneLumedra_CSHARP_ASSEMBLY ${csharp}/CorvaneLumedra.dll)
set(CorvaneLumedra_NUSPEC ${CorvaneLumedra_BINDINGS_DIR}/csharp-package/CorvaneLumedra.nuspec)
configure_file(${PROJECT_SOURCE_DIR}/bindings/csharp/AssemblyInfo.cs.in
  ${CorvaneLumedra_BINDINGS_DIR}/csharp-package/AssemblyInfo.cs @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/bindings/csharp/CorvaneLumedra.nuspec.in ${CorvaneLumedra_NUSPEC} @ONLY)
if(CorvaneLumedra_MCS AND Python3_FOUND)
  add_custom_command(OUTPUT ${CorvaneLumedra_CSHARP_ASSEMBLY} ${csharp}/CorvaneLumedra.xml
    COMMAND ${CorvaneLumedra_MCS} -nologo -sdk:2 -target:library -warnaserror -doc:${csharp}/CorvaneLumedra.xml
      -out:${CorvaneLumedra_CSHARP_ASSEMBLY} ${csharp}/CorvaneLumedra.cs ${CorvaneLumedra_BINDINGS_DIR}/csharp-package/AssemblyInfo.cs
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/assembly_mvid.py ${CorvaneLumedra_CSHARP_ASSEMBLY}
    DEPENDS ${csharp}/CorvaneLumedra.cs ${CorvaneLumedra_BINDINGS_DIR}/csharp-package/AssemblyInfo.cs
      ${PROJECT_SOURCE_DIR}/tools/assembly_mvid.py
    COMMENT "Compiling the C# binding's assembly")
  add_custom_target(csharp_assembly ALL DEPENDS ${CorvaneLumedra_CSHARP_ASSEMBLY})
  foreach(file CorvaneLumedra.dll CorvaneLumedra.xml)
    install(FILES ${csharp}/${file} DESTINATION bindings/csharp COMPONENT Development)
    list(APPEND CorvaneLumedra_BINDING_FILES bindings/csharp/${file}=${csharp}/${file})
  endforeach()
  if(CorvaneLumedra_NUGET)
    set(CorvaneLumedra_NUGET_PACKAGE ${PROJECT_BINARY_DIR}/nuget/${CorvaneLumedra_NUGET_NAME})
    add_custom_target(nuget_package
      COMMAND ${CMAKE_COMMAND} -E rm -rf ${PROJECT_BINARY_DIR}/nuget
      COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/make_nupkg.py --nuget ${CorvaneLumedra_NUGET}
        --nuspec ${CorvaneLumedra_NUSPEC} --assembly ${CorvaneLumedra_CSHARP_ASSEMBLY}
        --framework ${CorvaneLumedra_NUGET_FRAMEWORK} --license ${PROJECT_SOURCE_DIR}/LICENSE
        --epoch ${CorvaneLumedra_SOURCE_DATE_EPOCH}
        --native ${CorvaneLumedra_RUNTIME_ID}=$<TARGET_FILE:Corvane> --native ${CorvaneLumedra_RUNTIME_ID}=$<TARGET_FILE:Lumedra>
        ${PROJECT_BINARY_DIR}/nuget
      COMMENT "Making ${CorvaneLumedra_NUGET_NAME} of this tree's libraries"
      VERBATIM)
    add_dependencies(nuget_package csharp_assembly Corvane Lumedra)
  endif()
endif()

# What only the Python wheel holds besides the module (the archives do not
# ship them): its setuptools project and the typing marker.
foreach(file pyproject.toml py.typed)
  configure_file(${PROJECT_SOURCE_DIR}/bindings/python/${file} ${CorvaneLumedra_BINDINGS_DIR}/python/${file} COPYONLY)
endforeach()

# The packages of this build's libraries (tools/make_packages.py), in
# <build>/packages: its platform's Python wheel (target python_wheel) and an
# npm tarball with its platform's folder alone (target npm_package; the
# release's holds every platform's, scripts/release.sh). The tests run the
# same commands.
find_program(CorvaneLumedra_NPM npm DOC "npm (Debian's npm), which packs the Node.js package")
set(CorvaneLumedra_PACKAGES_DIR ${PROJECT_BINARY_DIR}/packages)
set(CorvaneLumedra_MAKE_PACKAGES ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/make_packages.py)
foreach(kind wheel npm)
  set(binding python)
  set(tool "")
  if(kind STREQUAL npm)
    set(binding node)
    set(tool --npm ${CorvaneLumedra_NPM})
  endif()
  set(CorvaneLumedra_${kind}_COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${CorvaneLumedra_SOURCE_DATE_EPOCH}
    ${CorvaneLumedra_MAKE_PACKAGES} ${kind} ${tool} --binding ${CorvaneLumedra_BINDINGS_DIR}/${binding}
      --license ${PROJECT_SOURCE_DIR}/LICENSE --out ${CorvaneLumedra_PACKAGES_DIR}
      $<TARGET_FILE:Corvane> $<TARGET_FILE:Lumedra>)
endforeach()
if(Python3_FOUND)
  add_custom_target(python_wheel ${CorvaneLumedra_wheel_COMMAND} COMMENT "Making this platform's Python wheel" VERBATIM)
  add_dependencies(python_wheel Corvane Lumedra)
endif()
if(Python3_FOUND AND CorvaneLumedra_NPM)
  add_custom_target(npm_package ${CorvaneLumedra_npm_COMMAND}
    COMMENT "Making the npm package of this platform's libraries" VERBATIM)
  add_dependencies(npm_package Corvane Lumedra)
endif()
