# Writes the Debian package's copyright file in the machine-readable format
# (DEP-5) from LICENSE, so that the two cannot disagree: the licence's text
# indented by one space, its empty lines as " .".
function(korvel_debian_copyright output)
    file(READ "${PROJECT_SOURCE_DIR}/LICENSE" licence)
    # The title and copyright line come first in LICENSE; the DEP-5 file
    # says them in fields of its own.
    string(FIND "${licence}" "Permission is hereby granted" body_start)
    string(SUBSTRING "${licence}" ${body_start} -1 body)
    string(STRIP "${body}" body)
    string(REPLACE "\n\n" "\n.\n" body "${body}")
    string(REPLACE "\n" "\n " body "${body}")
    set(body " ${body}\n")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/LICENSE")
    file(WRITE "${output}"
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
        "Upstream-Name: Korvel\n"
        "Upstream-Contact: ${CPACK_PACKAGE_CONTACT}\n"
        "Source: ${PROJECT_HOMEPAGE_URL}\n"
        "\n"
        "Files: *\n"
        "Copyright: 2026 The Korvel developers\n"
        "License: MIT\n"
        "\n"
        "License: MIT\n"
        "${body}")
endfunction()
