# Install rules and the Debian package: `cmake --install` lays out the program as a desktop user
# expects (the program in bin/, its samples, desktop entry, icons and AppStream file under share/),
# and CPack's DEB generator packs the same tree, its dependencies found by dpkg-shlibdeps.
include(GNUInstallDirs)

set(TESSAVARON_PACKAGING_DIR ${CMAKE_BINARY_DIR}/packaging)
# The maintainer of the package and the day of the release the AppStream file and the package's
# changelog name; the version itself is the project's.
set(TESSAVARON_MAINTAINER "Tessavaron <${PUBLISHER_MAINTAINER_EMAIL}>")
set(TESSAVARON_RELEASE_DATE 2026-12-16)
execute_process(COMMAND date -u -R -d "${TESSAVARON_RELEASE_DATE} 12:00:00"
                OUTPUT_VARIABLE TESSAVARON_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)

set(desktop_entry ${TESSAVARON_PACKAGING_DIR}/${TESSAVARON_IDENTIFIER}.desktop)
set(metainfo ${TESSAVARON_PACKAGING_DIR}/${TESSAVARON_IDENTIFIER}.metainfo.xml)
configure_file(${PROJECT_SOURCE_DIR}/packaging/desktop-entry.desktop.in ${desktop_entry} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/metainfo.xml.in ${metainfo} @ONLY)
# Debian keeps a package's changelog and manual pages compressed, without a time stamp in the
# gzip header.
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${TESSAVARON_PACKAGING_DIR}/changelog
               @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/manual-page.1.in
               ${TESSAVARON_PACKAGING_DIR}/${PROJECT_NAME}.1 @ONLY)
execute_process(COMMAND gzip -9nf ${TESSAVARON_PACKAGING_DIR}/changelog
                        ${TESSAVARON_PACKAGING_DIR}/${PROJECT_NAME}.1 COMMAND_ERROR_IS_FATAL ANY)

if(TARGET tessavaron)
  install(TARGETS tessavaron RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# The program looks for them at ../share/tessavaron/samples from its own folder.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/samples/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/${PROJECT_NAME}/samples FILES_MATCHING
        PATTERN "*.html" PATTERN "*.htm")
install(FILES ${TESSAVARON_PACKAGING_DIR}/${PROJECT_NAME}.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${desktop_entry} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(icon "32x32.png;32x32" "128x128.png;128x128" "128x128@2x.png;256x256")
  list(GET icon 0 file)
  list(GET icon 1 size)
  install(FILES ${PROJECT_SOURCE_DIR}/config/icons/${file}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps
          RENAME ${TESSAVARON_IDENTIFIER}.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${TESSAVARON_PACKAGING_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR ${TESSAVARON_PRODUCT_NAME})
set(CPACK_PACKAGE_CONTACT ${TESSAVARON_MAINTAINER})
# Debian's synopsis goes without a leading article.
string(REGEX REPLACE "^(A|An|The) " "" CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                                GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PUBLISHER_WEBSITE_URL})
# The extended description; CPack puts the synopsis above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Tessavaron presents slide decks written as single HTML files. While a deck
is presented, a server on this computer alone serves it to an audience window
and to browser tabs, and every viewer follows the presenter: slide changes,
pen and highlighter strokes, laser pointer, spotlight and zoom. The
presenter's view adds thumbnails, a clock, speaker notes and narration
recorded slide by slide.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What dpkg-shlibdeps cannot see: the GStreamer plugins the web view loads at run time to record
# narration (capture, the MP4 muxer and AAC encoder) and to play and join takes (the AAC decoder).
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-libav")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
