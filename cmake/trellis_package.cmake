# The CMake package under the install prefix: find_package(trellis) gives the installed targets
# as trellis::NAME (trellis::site for a site), the version and the third-party libraries they
# link. The scripts a site project runs (setup, the private database, the run) go to share/trellis.
include(CMakePackageConfigHelpers)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/trellis)
install(EXPORT trellisTargets NAMESPACE trellis:: DESTINATION ${package_dir})

# The pkg-config modules the libraries link, as PREFIX=MODULE (PkgConfig::PREFIX): every module
# found with an imported target at the top, so that one added there reaches the package too.
get_directory_property(imported DIRECTORY ${PROJECT_SOURCE_DIR} IMPORTED_TARGETS)
set(TRELLIS_PKG_MODULES "")
foreach(target ${imported})
  if(target MATCHES "^PkgConfig::(.+)$")
    list(APPEND TRELLIS_PKG_MODULES "${CMAKE_MATCH_1}=${${CMAKE_MATCH_1}_MODULE_NAME}")
  endif()
endforeach()

set(TRELLIS_SCRIPTS_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/trellis)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/trellisConfig.cmake.in
                              ${CMAKE_CURRENT_BINARY_DIR}/trellisConfig.cmake
                              INSTALL_DESTINATION ${package_dir}
                              PATH_VARS TRELLIS_SCRIPTS_INSTALL_DIR)
# Before 1.0 a minor version may change what sites see.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/trellisConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/trellisConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/trellisConfigVersion.cmake
        DESTINATION ${package_dir})

install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/setup ${PROJECT_SOURCE_DIR}/scripts/dev-db
                 ${PROJECT_SOURCE_DIR}/scripts/serve ${PROJECT_SOURCE_DIR}/scripts/scratch-site
        DESTINATION ${TRELLIS_SCRIPTS_INSTALL_DIR})
