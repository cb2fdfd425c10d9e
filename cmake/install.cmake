# What users get: `make install` (cmake --install, PREFIX and DESTDIR),
# `make package` (a Debian package through CPack, with the same files).
#   bin/rekoma, bin/tovani                     the Linux programs
#   share/man/man1/rekoma.1.gz, tovani.1.gz    their manual pages
#   share/ax-utils/dos/*.COM, README.TXT       the DOS programs, and a text
#                                              for DOS users (Shift-JIS, CR LF)
#   share/doc/ax-utils/                        README.md, copyright, changelog
set(AX_PACKAGE_NAME ax-utils)
set(CMAKE_INSTALL_DOCDIR share/doc/${AX_PACKAGE_NAME})
include(GNUInstallDirs)

# The DOS programs, as the DOS side leaves them in AX_DOS_PROGRAMS (build/dos).
set(AX_DOS_PROGRAM_NAMES REKOMA TOVANI ZAMURI HIBUNA)
set(AX_DOS_BUILD_DIR ${AX_DOS_PROGRAMS})

install(TARGETS rekoma tovani RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages and the Debian changelog, compressed as Debian wants them
# (gzip -n: no name or time stamp, so the bytes do not change from build to build).
set(ax_generated ${CMAKE_BINARY_DIR}/package-files)
file(MAKE_DIRECTORY ${ax_generated})
set(ax_outputs)
foreach(page rekoma tovani)
  add_custom_command(OUTPUT ${ax_generated}/${page}.1.gz
    COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/man/${page}.1 > ${ax_generated}/${page}.1.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/man/${page}.1 VERBATIM)
  list(APPEND ax_outputs ${ax_generated}/${page}.1.gz)
endforeach()
add_custom_command(OUTPUT ${ax_generated}/changelog.gz
  COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/package/changelog > ${ax_generated}/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/package/changelog VERBATIM)
# The DOS users' text in the DOS machine's charset and line ends.
add_custom_command(OUTPUT ${ax_generated}/README.TXT
  COMMAND iconv -f UTF-8 -t CP932 ${CMAKE_SOURCE_DIR}/package/README-DOS.txt
          | sed "s/$/\\r/" > ${ax_generated}/README.TXT
  DEPENDS ${CMAKE_SOURCE_DIR}/package/README-DOS.txt VERBATIM)
list(APPEND ax_outputs ${ax_generated}/changelog.gz ${ax_generated}/README.TXT)
add_custom_target(package_files ALL DEPENDS ${ax_outputs})

install(FILES ${ax_generated}/rekoma.1.gz ${ax_generated}/tovani.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
set(ax_dos_files)
foreach(com ${AX_DOS_PROGRAM_NAMES})
  list(APPEND ax_dos_files ${AX_DOS_BUILD_DIR}/${com}.COM)
endforeach()
install(FILES ${ax_dos_files} ${ax_generated}/README.TXT
        DESTINATION ${CMAKE_INSTALL_DATADIR}/${AX_PACKAGE_NAME}/dos)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/package/copyright
              ${ax_generated}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# `make disk`: a 1.44 MB floppy image of the DOS programs and README.TXT.
set(AX_DISK_IMAGE ${CMAKE_BINARY_DIR}/ax-utils-dos.img)
add_custom_target(disk
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/make-disk.sh ${AX_DISK_IMAGE} ${ax_generated}/README.TXT
          ${ax_dos_files}
  DEPENDS package_files VERBATIM)
if(TARGET dos_programs)
  add_dependencies(disk dos_programs)
endif()

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${AX_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "AX utilities team <ax-utils@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "MS-DOS utilities for Japanese AX machines, with Linux builds")
set(CPACK_PACKAGE_DESCRIPTION
    "rekoma is a command-line front end with a Shift-JIS line editor, a history
with recall, aliases and multi-command lines; tovani is a full-screen file
dump tool with Shift-JIS and JIS text columns, search, patch and printing.
Both run in a Linux terminal. The package also holds the DOS builds of
both and of two resident programs, the screen saver zamuri and the
key-tone program hibuna, for DOSBox or a DOS machine.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # Depends computed by dpkg-shlibdeps
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
