# The manual pages, the documents a Debian package carries, and the Debian package itself
# (`cpack -G DEB` in a build tree; scripts/package does the whole of it).

# Debian's revision of the package: raised when the package changes but the program does not.
set(BRIVANE_DEBIAN_REVISION 1 CACHE STRING "The Debian revision of the package (the 1 of 1.0.0-1)")
set(brivane_package_version "${PROJECT_VERSION}-${BRIVANE_DEBIAN_REVISION}")

set(brivane_packaging ${PROJECT_SOURCE_DIR}/packaging)
# The newest entry of the Debian changelog names the version being packaged; lintian and apt show
# the changelog, so a stale one is a configuration error rather than a quiet mismatch.
file(STRINGS ${brivane_packaging}/debian/changelog brivane_changelog_head LIMIT_COUNT 1)
if(NOT brivane_changelog_head MATCHES "^brivane \\(${brivane_package_version}\\) ")
    message(FATAL_ERROR "packaging/debian/changelog starts with \"${brivane_changelog_head}\"; "
        "add an entry for ${brivane_package_version} (or set BRIVANE_DEBIAN_REVISION).")
endif()

# Manual pages and changelogs are installed compressed, as Debian policy asks: gzip -9 without
# the name and time stamp, so that the same sources give the same package.
set(brivane_gzipped)
function(brivane_gzip source output)
    add_custom_command(OUTPUT ${output}
        COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" ${source} ${output}
        DEPENDS ${source} VERBATIM)
    set(brivane_gzipped ${brivane_gzipped} ${output} PARENT_SCOPE)
endfunction()

set(brivane_docdir ${CMAKE_INSTALL_DATADIR}/doc/brivane)
set(brivane_gzip_dir ${PROJECT_BINARY_DIR}/gzipped)
file(MAKE_DIRECTORY ${brivane_gzip_dir})
foreach(page brivane.1 brivane-db.1)
    brivane_gzip(${PROJECT_SOURCE_DIR}/docs/man/${page} ${brivane_gzip_dir}/${page}.gz)
    install(FILES ${brivane_gzip_dir}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
brivane_gzip(${brivane_packaging}/changelog ${brivane_gzip_dir}/changelog.gz)
brivane_gzip(${brivane_packaging}/debian/changelog ${brivane_gzip_dir}/changelog.Debian.gz)
add_custom_target(brivane_gzipped_docs ALL DEPENDS ${brivane_gzipped})
install(FILES ${brivane_gzip_dir}/changelog.gz ${brivane_gzip_dir}/changelog.Debian.gz
    ${brivane_packaging}/debian/copyright
    DESTINATION ${brivane_docdir})
install(FILES ${brivane_packaging}/debian/lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME brivane)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brivane)
set(CPACK_PACKAGE_VENDOR "The Brivane developers")
set(CPACK_PACKAGE_CONTACT "The Brivane developers <packages@brivane.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer for sections of clinical questionnaires")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${brivane_packaging}/debian/description)
set(CPACK_PACKAGE_HOMEPAGE_URL "https://brivane.org/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)

set(CPACK_DEBIAN_PACKAGE_RELEASE ${BRIVANE_DEBIAN_REVISION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the binaries link, as dpkg-shlibdeps finds them; Qt's plugins are loaded at run
# time, so the ones a user needs are named here: SQLite files always work, PostgreSQL and ODBC
# databases where their drivers are installed, the SVG engine draws the window icon and the
# window's fonts fall back to Open Sans.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6sql6-psql, libqt6sql6-odbc, libqt6svg6, fonts-open-sans")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

include(CPack)
