# Where an installed Zentu puts its parts (GNUInstallDirs, so --prefix and
# the packagers' variables work as usual), and the .deb made from the same
# rules. `cmake --install build/release --prefix DIR` lays out:
#   bin/zentu
#   lib/zentu/zentu-desktop.so  the window's half of the program, loaded when
#                               a window opens (LIBDIR: lib/<multiarch> under
#                               /usr)
#   lib/zentu/zentu-network.so  HTTP and the WebSocket server, loaded at a
#                               run's first fetch or server start
#   lib/zentu/zentu-media.so    thumbnails and media attributes, loaded at a
#                               run's first thumbnail or indexed media file
#   share/zentu/resources/      the application the program runs
#   share/zentu/definitions/    the language's definition documents (the
#                               program carries its own copy; these are for
#                               people and tools reading them)
#   share/applications/ID.desktop, share/metainfo/ID.metainfo.xml
#   share/icons/hicolor/{scalable,SIZExSIZE}/apps/ID.{svg,png}
# The program finds share/zentu/resources and its modules from its own
# location (see app/ResourcesFolder.h and support/ProgramModule.h), so the
# tree can be moved as a whole.

install(TARGETS zentu RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS zentu_network_module zentu_media_module LIBRARY DESTINATION ${ZENTU_INSTALL_MODULES_DIR})
if(TARGET zentu_desktop_module)
  install(TARGETS zentu_desktop_module LIBRARY DESTINATION ${ZENTU_INSTALL_MODULES_DIR})
endif()
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/ DESTINATION ${ZENTU_INSTALL_RESOURCES_DIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/definitions/ DESTINATION ${CMAKE_INSTALL_DATADIR}/zentu/definitions
  FILES_MATCHING PATTERN "*.json")

install(FILES ${CMAKE_SOURCE_DIR}/data/${ZENTU_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${CMAKE_SOURCE_DIR}/data/${ZENTU_APP_ID}.metainfo.xml.in
  ${CMAKE_BINARY_DIR}/data/${ZENTU_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/data/${ZENTU_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The icon: the drawing, and the PNG sizes rendered from it by
# scripts/render-icons (committed, so the build needs no renderer).
install(FILES ${CMAKE_SOURCE_DIR}/data/icons/${ZENTU_APP_ID}.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 24 32 48 64 128 256 512)
  install(FILES ${CMAKE_SOURCE_DIR}/data/icons/${size}/${ZENTU_APP_ID}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# `cpack -G DEB` (in the build folder) makes zentu_VERSION_ARCH.deb from the
# rules above, installed under /usr; the libraries it needs are found by
# dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zentu)
set(CPACK_PACKAGE_VENDOR "The Zentu developers")
set(CPACK_PACKAGE_CONTACT "The Zentu developers <developers@zentu.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Zentu TV: a video library for your own folders of films and series")
set(CPACK_PACKAGE_DESCRIPTION "Zentu TV turns the folders where you keep films, series and home videos into a library, on local disks, USB drives and network shares, with no server to run.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The media the library shows and plays is decoded by GStreamer's plugins,
# which no library dependency brings in.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gstreamer1.0-plugins-base")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-plugins-good, gstreamer1.0-libav")
include(CPack)
