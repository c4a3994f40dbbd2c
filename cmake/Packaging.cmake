# The Debian package quorvane-mailserver, built by `cpack -G DEB` in a build configured with
# the prefix /usr (scripts/package.sh does both). It carries what `cmake --install` installs;
# its dependencies come from dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane-mailserver)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quorvane MailServer maintainers <maintainers@quorvane.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "mail system for one host: SMTP, delivery, POP3, syslog")
# The extended description; CPack puts the summary above it and indents every line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Quorvane MailServer is a mail system for one Linux host made of programs
that meet only in the file system: an SMTP receiver (hollin), a delivery
agent (sortwell), an SMTP client (sendle), a POP3 server (pellar), a syslog
collector (logmere) and an installation wizard (setup), which writes the
configuration.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "logrotate")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/dist/debian/postinst ${PROJECT_SOURCE_DIR}/dist/debian/prerm
    ${PROJECT_SOURCE_DIR}/dist/debian/postrm ${PROJECT_SOURCE_DIR}/dist/debian/conffiles)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)

# The package's copyright and changelog (a native package's), beside the examples.
configure_file(dist/debian/changelog.in ${CMAKE_BINARY_DIR}/dist/changelog @ONLY)
set(QV_CHANGELOG ${CMAKE_BINARY_DIR}/dist/changelog.gz)
add_custom_command(OUTPUT ${QV_CHANGELOG}
  COMMAND ${QV_GZIP} -9nc ${CMAKE_BINARY_DIR}/dist/changelog > ${QV_CHANGELOG}
  DEPENDS ${CMAKE_BINARY_DIR}/dist/changelog VERBATIM)
add_custom_target(qv_changelog ALL DEPENDS ${QV_CHANGELOG})
install(FILES dist/debian/copyright ${QV_CHANGELOG} DESTINATION ${QV_DOC_DIR})
