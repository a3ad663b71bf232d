# `cmake --install` and `make package`: the program, the command-line batch program when it
# is built, the desktop entry, the icon in the hicolor theme and the AppStream metadata.
include(GNUInstallDirs)

set(BRONTAIL_APP_ID org.brontail.brontailpro)
# The .deb's name, which also names its folder under share/doc.
set(BRONTAIL_PACKAGE_NAME brontail-pro)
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

# The manual page and the package's changelog go out compressed, as Debian keeps them; the
# copyright file as it is, beside the changelog.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(BRONTAIL_MAN_DIR ${CMAKE_SOURCE_DIR}/docs/man)
set(BRONTAIL_PACKAGE_DIR ${CMAKE_SOURCE_DIR}/resources/package)
set(BRONTAIL_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${BRONTAIL_PACKAGE_NAME})
foreach(pair "${BRONTAIL_MAN_DIR}/brontail.1|brontail.1.gz"
        "${BRONTAIL_MAN_DIR}/brontail-batch.1|brontail-batch.1.gz"
        "${BRONTAIL_PACKAGE_DIR}/changelog|changelog.gz")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 source)
    list(GET pair 1 packed)
    # -n: no name or time stamp inside, so the same text always gives the same bytes.
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${packed}
        COMMAND ${GZIP_PROGRAM} -9 -n -c ${source} > ${CMAKE_BINARY_DIR}/${packed}
        DEPENDS ${source} VERBATIM)
    list(APPEND BRONTAIL_PACKED ${CMAKE_BINARY_DIR}/${packed})
endforeach()
add_custom_target(packed_docs ALL DEPENDS ${BRONTAIL_PACKED})
install(FILES ${CMAKE_BINARY_DIR}/brontail.1.gz ${CMAKE_BINARY_DIR}/brontail-batch.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz ${BRONTAIL_PACKAGE_DIR}/copyright
    DESTINATION ${BRONTAIL_DOC_DIR})

# The batch program is defined further down the tree: look for it once everything is read.
function(brontail_install_batch)
    if(TARGET brontail-batch)
        install(TARGETS brontail-batch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL brontail_install_batch)

# A .deb that names the libraries it needs, as dpkg-shlibdeps finds them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${BRONTAIL_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "Brontail")
set(CPACK_PACKAGE_CONTACT "Brontail developers <dev@brontail.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Put visible watermarks on batches of photos")
# The summary above is the synopsis; CPack indents these lines beneath it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Brontail Pro gathers photos from the disk or a Flickr account, rotates and
resizes them, and puts a stack of watermark layers on all of them at once:
text on a styled box, a logo, or either one tiled over the whole photo. The
results are saved under template names or uploaded to Flickr. The
brontail-batch program applies a saved watermark from the command line.")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Text is drawn with a real font; the Qt platform and image plugins come with libqt6gui6.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_STRIP_FILES ON)
include(CPack)
