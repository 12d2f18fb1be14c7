# Installing and packaging. Linux: the FHS layout and two Debian packages made by CPack,
# "tovik-pos" (the till) and "tovik-account-service" (the service, with its systemd unit).
# Windows: the program folder with Qt's runtime beside it (windeployqt), for the installer in
# packaging/windows.
include(GNUInstallDirs)

if(WIN32)
  install(TARGETS TovikPOS app RUNTIME DESTINATION . LIBRARY DESTINATION . COMPONENT app)
  find_program(TOVIK_WINDEPLOYQT windeployqt HINTS "${QT6_INSTALL_PREFIX}/bin" "${Qt6_DIR}/../../../bin")
  if(TOVIK_WINDEPLOYQT)
    install(CODE "execute_process(COMMAND \"${TOVIK_WINDEPLOYQT}\" --release --no-translations --no-system-d3d-compiler \
      --dir \"\${CMAKE_INSTALL_PREFIX}\" \"\${CMAKE_INSTALL_PREFIX}/app.dll\" \"\${CMAKE_INSTALL_PREFIX}/TovikPOS.exe\" \
      COMMAND_ERROR_IS_FATAL ANY)" COMPONENT app)
  else()
    message(WARNING "windeployqt not found: the installed folder will lack the Qt runtime")
  endif()
  return()
endif()

set(TOVIK_APP_LIBDIR ${CMAKE_INSTALL_LIBDIR}/tovik-pos)
set_target_properties(TovikPOS PROPERTIES INSTALL_RPATH "$ORIGIN/../${TOVIK_APP_LIBDIR}")
install(TARGETS TovikPOS RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT app)
install(TARGETS app LIBRARY DESTINATION ${TOVIK_APP_LIBDIR} COMPONENT app)
install(FILES packaging/linux/tovik-pos.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT app)
install(FILES assets/images/app_icon.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
        RENAME tovik-pos.png COMPONENT app)
# The fonts are built into the program; their files and licence ship for the record.
file(GLOB TOVIK_FONT_FILES ${CMAKE_SOURCE_DIR}/assets/fonts/*)
install(FILES ${TOVIK_FONT_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/tovik-pos/fonts COMPONENT app)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tovik-pos COMPONENT app)

if(TARGET tovik-account-service)
  install(TARGETS tovik-account-service RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT service)
  install(FILES packaging/linux/tovik-account-service.service DESTINATION lib/systemd/system COMPONENT service)
  install(FILES packaging/linux/account-service.env DESTINATION /etc/tovik COMPONENT service)
  install(FILES docs/account-service.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tovik-account-service
          COMPONENT service)
endif()

set(CPACK_PACKAGE_NAME tovik)
set(CPACK_PACKAGE_VENDOR "Tovik")
set(CPACK_PACKAGE_CONTACT "Tovik POS <support@tovik.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL app service)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_APP_PACKAGE_NAME tovik-pos)
set(CPACK_DEBIAN_APP_PACKAGE_SECTION x11)
# Qt loads these as plugins, which the library scan does not see.
set(CPACK_DEBIAN_APP_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6sql6-sqlite")
set(CPACK_DEBIAN_APP_DESCRIPTION "Point of sale for small shops\n Sell from a product grid, a search or a barcode scanner, keep stock, customer and\n supplier credit, a daily cash book and reports, in English or Urdu; works offline.")
set(CPACK_DEBIAN_SERVICE_PACKAGE_NAME tovik-account-service)
set(CPACK_DEBIAN_SERVICE_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SERVICE_PACKAGE_DEPENDS "adduser, libqt6sql6-sqlite, libqt6sql6-psql")
set(CPACK_DEBIAN_SERVICE_DESCRIPTION "Account service of Tovik POS\n The server the tills sign in to and synchronise through; SQLite or PostgreSQL.")
set(CPACK_DEBIAN_SERVICE_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/packaging/linux/service-scripts/postinst ${CMAKE_SOURCE_DIR}/packaging/linux/service-scripts/prerm
    ${CMAKE_SOURCE_DIR}/packaging/linux/service-scripts/postrm
    # The configuration file is the operator's: kept over upgrades.
    ${CMAKE_SOURCE_DIR}/packaging/linux/service-scripts/conffiles)
set(CPACK_DEBIAN_SERVICE_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
