# The Debian package of the suite (make deb): CPack's DEB generator over the install
# rules, with the documentation files Debian expects and gzipped manual pages.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ruvex)
set(CPACK_PACKAGE_VERSION 3.21)
set(CPACK_PACKAGE_CONTACT "ruvex developers <ruvex-devel@example.org>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "ruvex developers <ruvex-devel@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "mail reader for UUCP and packet-radio links")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "ruvex is a full-screen mail reader for mail that travels over
store-and-forward links: it reads a mailbox into an index, shows, saves,
prints, replies to and forwards messages, and sends mail over UUCP or into
the queue directory of a packet-radio station's mail software.

faltex mails a large file as 7plus parts through the packet-radio queue;
korvane joins the uuencoded parts of a posting into one file.")
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "uucp, sharutils, cups-client")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
