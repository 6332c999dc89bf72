# Installation: the shared library, the public header, a pkg-config file and a CMake package, so that a host
# compiles against the library with `pkg-config --cflags --libs qvrestore` or `find_package(qvrestore)` and
# `target_link_libraries(host PRIVATE qvrestore::qvrestore)`.
include(CMakePackageConfigHelpers)

install(TARGETS qvrestore EXPORT qvrestoreTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Development
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/qvrestore.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(qv_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/qvrestore)
install(EXPORT qvrestoreTargets NAMESPACE qvrestore:: DESTINATION ${qv_cmake_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/qvrestoreConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/qvrestoreConfig.cmake INSTALL_DESTINATION ${qv_cmake_dir})
# Before 1.0 a minor release may change the interface, so only the same major.minor is compatible.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/qvrestoreConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/qvrestoreConfig.cmake ${PROJECT_BINARY_DIR}/qvrestoreConfigVersion.cmake
        DESTINATION ${qv_cmake_dir})

# Hosts link the shared library only; FFTW and libjpeg matter to pkg-config only for static links.
# The file finds its prefix from where it lies, so that an installed tree can be moved (or installed into a
# temporary prefix, as the install test does).
file(RELATIVE_PATH qv_pc_to_prefix "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
configure_file(${PROJECT_SOURCE_DIR}/cmake/qvrestore.pc.in ${PROJECT_BINARY_DIR}/qvrestore.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qvrestore.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
