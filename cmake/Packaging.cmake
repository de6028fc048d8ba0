# The release archive: one zip of what cmake --install lays out for the
# Runtime and Development components (DLLs, import libraries, headers, CMake
# packages) plus the host authors' README, and nothing else: tests, the
# example host and GoogleTest install nothing into these components.
#
#   cmake --build <build> --target package
#     -> <build>/Corvane-Lumedra-<version>-win32.zip   (linux: ...-linux.zip)

if(WIN32)
  set(KEYLIBS_PACKAGE_SYSTEM win32)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/README-host.txt DESTINATION . COMPONENT Development)
else()
  set(KEYLIBS_PACKAGE_SYSTEM linux)
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME Corvane-Lumedra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${KEYLIBS_PRODUCT_NAME}: shared libraries for host programs")
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${KEYLIBS_PACKAGE_SYSTEM})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
# bin/, lib/, include/ at the top of the zip: unpacked into a folder, that
# folder is the prefix for find_package.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Runtime Development)
# package_source: the sources only, without build trees and git data.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/build/" "/\\.git/")
include(CPack)
