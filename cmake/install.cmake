# cmake --install: the header, the module and a pkg-config file.
include(GNUInstallDirs)
install(FILES ${PROJECT_SOURCE_DIR}/include/effect_context.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS QEL_EffectDLL
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
configure_file(${PROJECT_SOURCE_DIR}/cmake/qel-effect.pc.in ${PROJECT_BINARY_DIR}/qel-effect.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qel-effect.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
