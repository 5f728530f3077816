# The Debian package (cpack -G DEB, or scripts/build-deb.sh): what
# `cmake --install` puts under /usr, with the shared libraries' packages as
# dependencies (found by dpkg-shlibdeps).
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "korvel")
# The maintainer and homepage are the project's own (core/settings/ProjectInfo.h says
# the same to the programs).
set(CPACK_PACKAGE_VENDOR "The Korvel developers")
set(CPACK_PACKAGE_CONTACT "The Korvel developers <korvel@users.noreply.github.com>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find the pictures of a web site and download them in bulk")
set(CPACK_PACKAGE_DESCRIPTION
    "Korvel crawls a web site from a starting address to a set depth, lists every
link whose file name carries a chosen picture type with the size the server
reports, and downloads the listed files into a save folder, resuming partial
files and skipping files below a minimum size. It comes as a Qt desktop
program (korvel, in Chinese or English) and a command-line front end for
scripts and servers (korvel-cli).")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SECTION "web")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PROJECT_HOMEPAGE_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SOURCE "korvel")
# Two packages: korvel-cli, which a server installs without Qt, and korvel,
# the window, which depends on it.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli)
set(CPACK_DEBIAN_CLI_PACKAGE_NAME "korvel-cli")
# CPack puts the summary above each package's own description.
set(CPACK_DEBIAN_CLI_DESCRIPTION
    "${CPACK_PACKAGE_DESCRIPTION}

This package holds korvel-cli, the command line: it needs no display and no
Qt, for scripts and servers, and reads the settings of the desktop program.")
if(KORVEL_BUILD_GUI)
    list(APPEND CPACK_COMPONENTS_ALL gui)
    set(CPACK_DEBIAN_GUI_PACKAGE_NAME "korvel")
    set(CPACK_DEBIAN_GUI_PACKAGE_DEPENDS "korvel-cli (= ${PROJECT_VERSION})")
    # The Chinese interface needs a CJK font; Qt's own translations give its
    # standard dialogs Chinese texts too.
    set(CPACK_DEBIAN_GUI_PACKAGE_RECOMMENDS "fonts-wqy-zenhei, qt6-translations-l10n")
    set(CPACK_DEBIAN_GUI_DESCRIPTION
        "${CPACK_PACKAGE_DESCRIPTION}

This package holds korvel, the desktop program (Qt).")
endif()
# /usr/share/doc/PACKAGE/copyright, for each package and any installation.
include(DebianCopyright)
include(GNUInstallDirs)
korvel_debian_copyright("${PROJECT_BINARY_DIR}/packaging/copyright")
install(FILES "${PROJECT_BINARY_DIR}/packaging/copyright"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/korvel-cli" COMPONENT cli)
if(KORVEL_BUILD_GUI)
    install(FILES "${PROJECT_BINARY_DIR}/packaging/copyright"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/korvel" COMPONENT gui)
endif()
include(CPack)
