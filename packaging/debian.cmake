# The Debian package: `cpack -G DEB` in the release build makes
# dirarad_VERSION_ARCH.deb with the program, its manual page compressed as
# Debian compresses them, the copyright file and the changelog.
set(DIRARAD_MAINTAINER "The dirarad developers" CACHE STRING
    "The Debian package's Maintainer field, set by whoever makes the package: Name <address>")

# What only the package holds, in a component that a plain `cmake --install`
# leaves out: the manual page compressed as Debian compresses them, the
# copyright file and the changelog. The page and the changelog are
# compressed at install time, so a build that makes no package needs no
# gzip. Debian's way: the most compression, and no name or time stamp in
# the header, so that the same page always gives the same bytes.
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog.in
               ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog @ONLY)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/doc/dirarad.1
               ${CMAKE_CURRENT_BINARY_DIR}/debian/dirarad.1 COPYONLY)
install(CODE "
  find_program(DIRARAD_GZIP gzip REQUIRED)
  execute_process(COMMAND \${DIRARAD_GZIP} -9nkf dirarad.1 changelog
                  WORKING_DIRECTORY \"${CMAKE_CURRENT_BINARY_DIR}/debian\"
                  COMMAND_ERROR_IS_FATAL ANY)" COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/debian/dirarad.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES packaging/copyright ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)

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
dirarad(1) tells how DOS's names, devices and console map onto Linux.

Its Linux mode (dirarad --linux) takes lists made on Linux: any path, LF
line ends, UTF-8 or another character set converted to code page 437, the
tag file written anywhere and replaced only by a run that succeeds, and
errors and warnings said as Linux tools say them, for scripts and cron.]=])
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${DIRARAD_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The program and the Debian-only files; not the plain manual page.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_CURRENT_BINARY_DIR};dirarad;Unspecified;/"
    "${CMAKE_CURRENT_BINARY_DIR};dirarad;debian;/")
include(CPack)
