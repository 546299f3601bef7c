# The Debian package: `cpack -G DEB` in the release build makes
# dirarad_VERSION_ARCH.deb with the program, its manual page compressed as
# Debian compresses them, the copyright file and the changelog.
set(DIRARAD_MAINTAINER "The dirarad developers <dirarad@example.org>")

# Debian's way: the most compression, and no name or time stamp in the
# header, so that the same page always gives the same bytes.
find_program(DIRARAD_GZIP gzip REQUIRED)
set(DIRARAD_MANUAL_PAGE ${CMAKE_CURRENT_BINARY_DIR}/dirarad.1.gz)
set(DIRARAD_CHANGELOG ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog.in
               ${CMAKE_CURRENT_BINARY_DIR}/changelog @ONLY)
add_custom_command(
  OUTPUT ${DIRARAD_MANUAL_PAGE} ${DIRARAD_CHANGELOG}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/doc/dirarad.1 dirarad.1
  COMMAND ${DIRARAD_GZIP} -9nf dirarad.1
  COMMAND ${DIRARAD_GZIP} -9nkf changelog
  DEPENDS doc/dirarad.1 ${CMAKE_CURRENT_BINARY_DIR}/changelog
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
  VERBATIM)
add_custom_target(dirarad_documents ALL DEPENDS ${DIRARAD_MANUAL_PAGE} ${DIRARAD_CHANGELOG})

install(FILES ${DIRARAD_MANUAL_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/copyright ${DIRARAD_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME dirarad)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "builds the VARO editor's tagline file from a tagline list or rumours file")
set(CPACK_PACKAGE_DESCRIPTION [=[
dirarad builds VARO.TAG, the tagline file of the VARO full-screen editor,
from a plain list of taglines, one a line, or, with the switch /E, from an
Ezycom rumours file, whose colour codes it strips. Each tagline is trimmed
of spaces at both ends and written as a 65-byte record; a longer one is
dropped. Each accepted tagline is shown as it is written.

It re-creates the MS-DOS converter of the same name: the tag file comes out
byte for byte as the DOS program made it, with the same console text and
the same error reports. Give it a Linux path or a DOS name in any case;
dirarad(1) tells how DOS's names, devices and console map onto Linux.]=])
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${DIRARAD_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
