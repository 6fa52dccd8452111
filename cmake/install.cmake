# Installation: the three user programs and their manual pages (section 1),
# and the library: static and shared forms, the public headers, a CMake
# package (find_package(ppmcodecs) gives ppmcodecs::ppmcodecs and
# ppmcodecs::ppmcodecs_static) and a pkg-config file. Developer tools,
# benchmarks and tests are not installed.
foreach(prog cmenc cmdec fsecodec)
  install(TARGETS ${prog} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/man/${prog}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

include(CMakePackageConfigHelpers)
set(PPMC_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ppmcodecs)

install(TARGETS ppmcodecs_shared ppmcodecs_static EXPORT ppmcodecsTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ppmcodecs DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT ppmcodecsTargets NAMESPACE ppmcodecs:: DESTINATION ${PPMC_CMAKE_DIR})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ppmcodecsConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/ppmcodecsConfig.cmake INSTALL_DESTINATION ${PPMC_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ppmcodecsConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ppmcodecsConfig.cmake ${PROJECT_BINARY_DIR}/ppmcodecsConfigVersion.cmake
        DESTINATION ${PPMC_CMAKE_DIR})

# The prefix is found from the file's own place, so an installed tree can be
# moved or unpacked anywhere.
file(RELATIVE_PATH PPMC_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" PPMC_PC_TO_PREFIX "${PPMC_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/ppmcodecs.pc.in ${PROJECT_BINARY_DIR}/ppmcodecs.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/ppmcodecs.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
