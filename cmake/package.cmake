# The Debian package of the program: what `cmake --install` puts in place, under /usr. Its
# library dependencies are read from the built program by dpkg-shlibdeps; the rest are the
# packages the program starts or loads at run time.
include(GNUInstallDirs)

# Who answers for the package: a name and an address, as Debian's Maintainer field takes them.
# The default is a placeholder that reaches no one; whoever publishes the package sets their own.
set(CORVANE_PACKAGE_MAINTAINER "Corvane maintainers <maintainers@corvane.invalid>" CACHE STRING
  "The Maintainer of the Debian package: a name and an e-mail address in angle brackets")

# The documents a Debian package carries: its copyright in the machine-readable format, its
# changelog and the program's manual page, made from the option table `corvane --help` prints.
set(package_documents ${CMAKE_BINARY_DIR}/package-documents)
set(package_document_generator ${PROJECT_SOURCE_DIR}/packaging/generate_package_documents.py)
set(package_summary "desktop Git client")
add_custom_command(
  OUTPUT ${package_documents}/corvane.1.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${package_documents}
  COMMAND ${CORVANE_PYTHON} ${package_document_generator} manual
          ${PROJECT_SOURCE_DIR}/app/text/catalog.tsv ${package_documents}/corvane.1.gz
          ${PROJECT_VERSION} ${CORVANE_RELEASE_DATE} ${package_summary}
  DEPENDS ${package_document_generator} ${PROJECT_SOURCE_DIR}/app/text/catalog.tsv
  COMMENT "Generating the manual page corvane.1"
  VERBATIM)
add_custom_command(
  OUTPUT ${package_documents}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${package_documents}
  COMMAND ${CORVANE_PYTHON} ${package_document_generator} changelog
          ${package_documents}/changelog.gz ${PROJECT_VERSION} ${CORVANE_RELEASE_DATE}
          ${CORVANE_PACKAGE_MAINTAINER}
  DEPENDS ${package_document_generator}
  COMMENT "Generating the package's changelog"
  VERBATIM)
add_custom_target(corvane_package_documents ALL
  DEPENDS ${package_documents}/corvane.1.gz ${package_documents}/changelog.gz)
# What the package is made from is built with the metadata.
add_dependencies(corvane_metadata corvane_package_documents)
install(FILES ${package_documents}/corvane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${package_documents}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/corvane)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvane)
set(CPACK_PACKAGE_VENDOR "Corvane")
set(CPACK_PACKAGE_CONTACT "${CORVANE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${package_summary}")
# Debian's tools show each line of the description in 80 columns.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Corvane is a desktop Git client for Linux: status and staging of files,\n\
hunks and lines, commits, diffs, history with a commit graph, blame,\n\
branches, tags, remotes, stashes, worktrees, submodules, conflicts, merge\n\
and rebase. All repository work is done by git.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION vcs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The programs and libraries are shipped without their symbols; the build folder keeps them.
set(CPACK_STRIP_FILES ON)
# git runs every repository operation; the MIME database names the types of previewed files.
# The ZIP and cryptography libraries are opened by their sonames when first needed, so the scan
# of linked libraries does not see them. The scan finds Qt's libraries, the SVG one (which also
# brings the icon plugin) and the X11 platform plugin's, which Qt's GUI library ships; on a
# Wayland desktop Qt's Wayland plugin draws the window natively, and without it the program
# draws through XWayland.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "git (>= 1:2.36), shared-mime-info, libzip4, libssl3")
# Qt's translations put its own dialogs (file choosers, standard buttons) in the Chinese
# interfaces' language.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "qt6-image-formats-plugins, qt6-wayland, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "git-lfs")
# The package is made from the program alone; the tests and benchmarks need not be built for it.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
include(CPack)
