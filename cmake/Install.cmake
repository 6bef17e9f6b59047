# Package files for C++ consumers: the exported targets with CorvelinConfig.cmake for
# find_package(Corvelin), and corvelin.pc for pkg-config. Both are relocatable: they find the
# prefix from their own place, so `cmake --install build --prefix DIR` may choose any DIR.
include(CMakePackageConfigHelpers)

set(CORVELIN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Corvelin)
install(EXPORT CorvelinTargets NAMESPACE Corvelin:: DESTINATION ${CORVELIN_CMAKE_DIR}
        COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/CorvelinConfig.cmake.in
  ${CMAKE_BINARY_DIR}/cmake/CorvelinConfig.cmake INSTALL_DESTINATION ${CORVELIN_CMAKE_DIR}
  PATH_VARS CMAKE_INSTALL_BINDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/cmake/CorvelinConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/cmake/CorvelinConfig.cmake
              ${CMAKE_BINARY_DIR}/cmake/CorvelinConfigVersion.cmake
        DESTINATION ${CORVELIN_CMAKE_DIR} COMPONENT development)

set(CORVELIN_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH CORVELIN_PKGCONFIG_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig
     ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" CORVELIN_PKGCONFIG_TO_PREFIX "${CORVELIN_PKGCONFIG_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/corvelin.pc.in ${CMAKE_BINARY_DIR}/cmake/corvelin.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/cmake/corvelin.pc DESTINATION ${CORVELIN_PKGCONFIG_DIR}
        COMPONENT development)
