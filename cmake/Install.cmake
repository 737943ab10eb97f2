# What `cmake --install` (make install) puts where, and the Debian package that CPack builds
# from the same rules (make package).
include(GNUInstallDirs)

install(TARGETS norvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The operations module and the companion modules of the libraries loaded at first use, where
# the executable looks for them relative to its own directory.
install(TARGETS norvane-operations norvane-unicode norvane-archive
        LIBRARY DESTINATION ${NORVANE_MODULE_INSTALL_DIR})

# The manual page as Debian installs them, compressed, with its header naming this version: the
# project's version stays the one place the version is written.
set(norvane_manual ${CMAKE_CURRENT_BINARY_DIR}/norvane.1)
file(READ doc/norvane.1 norvane_manual_text)
string(REGEX REPLACE "\n\\.TH NORVANE 1 ([^ \n]+) \"[^\"\n]*\""
       "\n.TH NORVANE 1 \\1 \"norvane ${PROJECT_VERSION}\"" norvane_manual_text
       "${norvane_manual_text}")
if(NOT norvane_manual_text MATCHES "\n\\.TH NORVANE 1 [^\n]* \"norvane ${PROJECT_VERSION}\"")
  message(FATAL_ERROR "doc/norvane.1 has no .TH NORVANE 1 <date> \"<source>\" line to version")
endif()
file(WRITE ${norvane_manual} "${norvane_manual_text}")

# Debian's changelog of the package; the Debian revision makes it a non-native package.
set(NORVANE_DEBIAN_VERSION ${PROJECT_VERSION}-1)
configure_file(cmake/debian/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian @ONLY)

# gzip -9n: the best compression and no name or time stamp, so the same text gives the same bytes.
foreach(norvane_plain IN ITEMS ${norvane_manual} ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian)
  execute_process(COMMAND gzip -9n -c ${norvane_plain} OUTPUT_FILE ${norvane_plain}.gz
                  RESULT_VARIABLE norvane_gzip_status)
  if(NOT norvane_gzip_status EQUAL 0)
    message(FATAL_ERROR "gzip ${norvane_plain}: ${norvane_gzip_status}")
  endif()
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS doc/norvane.1
             cmake/debian/changelog.in)

install(FILES ${norvane_manual}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES cmake/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES completions/norvane.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME norvane)
install(FILES completions/norvane.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
# zsh reads packaged functions from vendor-completions under /usr (Debian), and local ones from
# site-functions; the prefix is only known when installing, and CPack installs under /usr.
# A system install (CPack's, under /usr) also gets Debian's changelog and lintian's overrides.
install(CODE "set(norvane_zsh_source \"${CMAKE_CURRENT_SOURCE_DIR}/completions/_norvane\")
  set(norvane_debian_changelog \"${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz\")
  set(norvane_lintian_overrides \"${CMAKE_CURRENT_SOURCE_DIR}/cmake/debian/lintian-overrides\")
  set(norvane_doc_directory \"${CMAKE_INSTALL_DOCDIR}\")")
install(CODE [[
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(norvane_zsh_directory share/zsh/vendor-completions)
    file(INSTALL "${norvane_debian_changelog}"
         DESTINATION "${CMAKE_INSTALL_PREFIX}/${norvane_doc_directory}")
    file(INSTALL "${norvane_lintian_overrides}"
         DESTINATION "${CMAKE_INSTALL_PREFIX}/share/lintian/overrides" RENAME norvane)
  else()
    set(norvane_zsh_directory share/zsh/site-functions)
  endif()
  file(INSTALL "${norvane_zsh_source}"
       DESTINATION "${CMAKE_INSTALL_PREFIX}/${norvane_zsh_directory}")
]])

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME norvane)
set(CPACK_PACKAGE_VENDOR Norvane)
set(CPACK_PACKAGE_CONTACT "Norvane maintainers <maintainers@norvane.cloud>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "command-line client for the Norvane device-logging cloud service")
set(CPACK_PACKAGE_DESCRIPTION
    "norvane queries the logs, events and metrics that embedded devices send to\n\
the Norvane service, lists applications and log modules, pushes temporary log\n\
configurations, creates firmware deployments and fetches the account's\n\
certificate bundle.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)  # the revision in changelog.Debian
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# Depends is what dpkg-shlibdeps finds the executable and the module linked against, never a
# list kept by hand.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion, jq")
include(CPack)
