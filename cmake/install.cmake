# `cmake --install` (any prefix) and the .deb:
#   bin/silvar                          the program
#   lib/silvar/silvar_office.so         the office module, where it is built
#   share/silvar/                       the shipped program folder: main/,
#                                       userprofile/, system/ (demo catalog),
#                                       Drivers/BDE.exe; copied to the user's
#                                       own folder on first start
#   share/applications, share/metainfo  the menu entry and its AppStream data
#   share/icons/hicolor/<n>x<n>/apps    the icon
# The program finds share/silvar from its own place (bin/../share/silvar).
install(TARGETS silvar RUNTIME DESTINATION bin)
if(TARGET silvar_office)
  install(TARGETS silvar_office LIBRARY DESTINATION lib/silvar)
endif()
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/main/ DESTINATION share/silvar/main)
install(DIRECTORY DESTINATION share/silvar/main/img)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/userprofile/ DESTINATION share/silvar/userprofile
        FILES_MATCHING PATTERN "*.fpf")
install(FILES ${SILVAR_SHIPPED_SYSTEM}/phones.db ${SILVAR_SHIPPED_SYSTEM}/pars.db
        DESTINATION share/silvar/system)
install(PROGRAMS $<TARGET_FILE:bde_installer> DESTINATION share/silvar/Drivers RENAME BDE.exe)
install(FILES ${CMAKE_SOURCE_DIR}/data/desktop/ru.velmora.silvar.desktop
        DESTINATION share/applications)
install(FILES ${CMAKE_SOURCE_DIR}/data/desktop/ru.velmora.silvar.metainfo.xml
        DESTINATION share/metainfo)
install(DIRECTORY ${SILVAR_ICON_DIR} DESTINATION share/icons)

# --- the Debian package. The dependencies are the packages of the libraries
# the program links (a test compares them with what the program needs) and of
# what it runs: the browser view's helper process and the platform plugins.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME silvar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION}.0)
set(CPACK_PACKAGE_VENDOR Velmora)
set(CPACK_PACKAGE_CONTACT "Velmora <support@velmora.ru>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Catalog of mobile phone models")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# Quick to pack: the test packs it on every run.
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libc6, libstdc++6, libgcc-s1, libqt6core6, libqt6gui6, libqt6widgets6, libqt6printsupport6, libqt6pdf6, libqt6webenginecore6, libqt6webenginewidgets6, libqt6webenginecore6-bin, libqt6keychain1, qt6-qpa-plugins, libsqlite3-0, libcurl4, libxcb1, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libreoffice-writer")
include(CPack)
