# `cmake --install` and `make package`: the program, the command-line batch program when it
# is built, the desktop entry, the icon in the hicolor theme and the AppStream metadata.
include(GNUInstallDirs)

set(BRONTAIL_APP_ID org.brontail.brontailpro)
set(BRONTAIL_DESKTOP_DIR ${CMAKE_SOURCE_DIR}/resources/desktop)

install(TARGETS brontail RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${BRONTAIL_DESKTOP_DIR}/${BRONTAIL_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${BRONTAIL_DESKTOP_DIR}/${BRONTAIL_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${BRONTAIL_DESKTOP_DIR}/${BRONTAIL_APP_ID}.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 24 32 48 64 128 256)
    install(FILES ${BRONTAIL_DESKTOP_DIR}/png/${size}x${size}/${BRONTAIL_APP_ID}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The batch program is defined further down the tree: look for it once everything is read.
function(brontail_install_batch)
    if(TARGET brontail-batch)
        install(TARGETS brontail-batch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL brontail_install_batch)

# A .deb that names the libraries it needs, as dpkg-shlibdeps finds them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brontail-pro)
set(CPACK_PACKAGE_VENDOR "Brontail")
set(CPACK_PACKAGE_CONTACT "Brontail developers <dev@brontail.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Put visible watermarks on batches of photos")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Text is drawn with a real font; the Qt platform and image plugins come with libqt6gui6.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_STRIP_FILES ON)
include(CPack)
