# cmake --install: the headers (the contract and the hosts' pixel layouts), the
# module, the host library with its headers, qel-render, a pkg-config file and
# a CMake package. Every file refers to the others by relative paths, so the
# tree works wherever --prefix puts it and wherever it is moved afterwards.
include(CMakePackageConfigHelpers)

set(QEL_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/QEL_EffectDLL)
set(QEL_MODULE_FILE QEL_EffectDLL${CMAKE_SHARED_MODULE_SUFFIX})
# The module is loaded by its path and has no SONAME, so it is no library for
# the dynamic linker to find: it lives in a folder of its own, as a program's
# private plug-ins do (<prefix>/lib/<multiarch>/qel/ on Debian). pkg-config's
# module=, the CMake package and the host library's default path follow it.
set(QEL_INSTALL_MODULEDIR ${CMAKE_INSTALL_LIBDIR}/qel CACHE STRING
  "Where the module is installed, relative to the prefix (Windows: beside the programs, in bin)")

install(FILES ${PROJECT_SOURCE_DIR}/include/effect_context.h ${PROJECT_SOURCE_DIR}/include/qel_pixel_formats.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS QEL_EffectDLL
  LIBRARY DESTINATION ${QEL_INSTALL_MODULEDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(QEL_EXPORTED qel_effect_context)
if(TARGET qel_host)
  list(APPEND QEL_EXPORTED qel_host)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/tools/host/qel DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
    FILES_MATCHING PATTERN "*.h")
  # Module::default_path() looks beside the running program, then here:
  # the installed module seen from the installed bin/.
  file(RELATIVE_PATH QEL_MODULE_DIR_FROM_BINDIR ${CMAKE_INSTALL_FULL_BINDIR}
    ${CMAKE_INSTALL_PREFIX}/${QEL_INSTALL_MODULEDIR})
  target_compile_definitions(qel_host PRIVATE QEL_MODULE_DIR_FROM_BINDIR="${QEL_MODULE_DIR_FROM_BINDIR}")
endif()
if(TARGET qel-render)
  install(TARGETS qel-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(TARGETS ${QEL_EXPORTED} EXPORT QEL_EffectDLLTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# pkg-config: the prefix is found from the .pc file's own folder.
file(RELATIVE_PATH QEL_PC_PREFIX_FROM_PCDIR ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" QEL_PC_PREFIX_FROM_PCDIR "${QEL_PC_PREFIX_FROM_PCDIR}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/qel-effect.pc.in ${PROJECT_BINARY_DIR}/qel-effect.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qel-effect.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# find_package(QEL_EffectDLL CONFIG): QEL::EffectContext, QEL::Host and
# QEL_EffectDLL_MODULE.
install(EXPORT QEL_EffectDLLTargets NAMESPACE QEL:: DESTINATION ${QEL_CMAKE_PACKAGE_DIR})
set(QEL_MODULE_INSTALL_PATH ${QEL_INSTALL_MODULEDIR}/${QEL_MODULE_FILE})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/QEL_EffectDLLConfig.cmake.in
  ${PROJECT_BINARY_DIR}/QEL_EffectDLLConfig.cmake
  INSTALL_DESTINATION ${QEL_CMAKE_PACKAGE_DIR}
  PATH_VARS QEL_MODULE_INSTALL_PATH)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QEL_EffectDLLConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QEL_EffectDLLConfig.cmake ${PROJECT_BINARY_DIR}/QEL_EffectDLLConfigVersion.cmake
  DESTINATION ${QEL_CMAKE_PACKAGE_DIR})
