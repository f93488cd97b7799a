# Installs the reader module, its headers, the duzu2 command and a CMake package, so that
# another CMake project can write
#
#   find_package(DuzU2 REQUIRED)
#   target_link_libraries(my_host PRIVATE DuzU2::duzu2)
#
# and, for the C interface (libduzu2_c and include/duzu2/duzu2.h), DuzU2::duzu2_c, or without
# CMake `pkg-config --cflags --libs duzu2`.
#
# DuzU2::duzu2 carries the module, the reader component and the link option that keeps the
# component's self-registering object in every program that links it. Only what such a host
# links is installed, with the duzu2 command: the export library is the command's (and the
# Python package's) own and stays in the build.
include(CMakePackageConfigHelpers)

set(DUZU2_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/duzu2)
set(DUZU2_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/DuzU2)

# duzu2_warnings is linked privately into every library; the static libraries name it in their
# link interface, so it travels with them (it adds no flags to a consumer).
set(DUZU2_INSTALLED_ARCHIVES duzu2_module duzu2_component duzu2_contracts duzu2_platform)
install(TARGETS duzu2 ${DUZU2_INSTALLED_ARCHIVES} duzu2_warnings
        EXPORT DuzU2Targets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${DUZU2_INSTALL_INCLUDEDIR})
# A stripped install (--strip, or DUZU2_INSTALL_STRIP) strips executables and shared objects;
# the static libraries lose their debugging information too and keep their symbols.
foreach(archive ${DUZU2_INSTALLED_ARCHIVES})
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:${archive}>\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()")
endforeach()

# The C interface: the shared library (libduzu2_c.so.1 and its links), its header beside the
# module's folders, and a pkg-config file for builds without CMake.
if(TARGET duzu2_c)
  install(TARGETS duzu2_c EXPORT DuzU2Targets
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
          INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/include/duzu2/duzu2.h DESTINATION ${DUZU2_INSTALL_INCLUDEDIR})
  file(RELATIVE_PATH DUZU2_PC_PREFIX_FROM_PCDIR /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
  string(REGEX REPLACE "/$" "" DUZU2_PC_PREFIX_FROM_PCDIR "${DUZU2_PC_PREFIX_FROM_PCDIR}")
  configure_file(${PROJECT_SOURCE_DIR}/capi/duzu2.pc.in ${PROJECT_BINARY_DIR}/duzu2.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/duzu2.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()

if(TARGET duzu2_cli)
  install(TARGETS duzu2_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# Headers keep the folder layout of the source tree: #include "analysis/Analysis.h".
foreach(folder platform contracts analysis records spectra trace utilities)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${folder}/
          DESTINATION ${DUZU2_INSTALL_INCLUDEDIR}/${folder}
          FILES_MATCHING PATTERN "*.h" PATTERN "*.inl")
endforeach()

install(EXPORT DuzU2Targets NAMESPACE DuzU2:: DESTINATION ${DUZU2_INSTALL_CMAKEDIR})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/DuzU2Config.cmake.in
                              ${PROJECT_BINARY_DIR}/DuzU2Config.cmake
                              INSTALL_DESTINATION ${DUZU2_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/DuzU2ConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/DuzU2Config.cmake ${PROJECT_BINARY_DIR}/DuzU2ConfigVersion.cmake
        DESTINATION ${DUZU2_INSTALL_CMAKEDIR})
