# What `cmake --install` (make install) puts where, and the Debian package that CPack builds
# from the same rules (make package).
include(GNUInstallDirs)

install(TARGETS norvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The operations module and the companion modules of the libraries loaded at first use, where
# the executable looks for them relative to its own directory.
install(TARGETS norvane-operations norvane-unicode norvane-archive
        LIBRARY DESTINATION ${NORVANE_MODULE_INSTALL_DIR})
install(FILES doc/norvane.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES completions/norvane.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME norvane)
install(FILES completions/norvane.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
# zsh reads packaged functions from vendor-completions under /usr (Debian), and local ones from
# site-functions; the prefix is only known when installing, and CPack installs under /usr.
install(CODE "set(norvane_zsh_source \"${CMAKE_CURRENT_SOURCE_DIR}/completions/_norvane\")")
install(CODE [[
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(norvane_zsh_directory share/zsh/vendor-completions)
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
    "norvane queries the logs, events and metrics that embedded devices send to the Norvane\n\
service, lists applications and log modules, pushes temporary log configurations,\n\
creates firmware deployments and fetches the account's certificate bundle.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# Depends is what dpkg-shlibdeps finds the executable and the module linked against, never a
# list kept by hand.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion, jq")
include(CPack)
