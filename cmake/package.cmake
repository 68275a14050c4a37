# The Debian package of the program: what `cmake --install` puts in place, under /usr. Its
# library dependencies are read from the built program by dpkg-shlibdeps; the rest are the
# packages the program starts or loads at run time.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvane)
set(CPACK_PACKAGE_VENDOR "Corvane")
set(CPACK_PACKAGE_CONTACT "Corvane developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop Git client")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Corvane is a desktop Git client for Linux: status and staging of files, hunks and lines,\n\
commits, diffs, history with a commit graph, blame, branches, tags, remotes, stashes,\n\
worktrees, submodules, conflicts, merge and rebase. All repository work is done by git.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION vcs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# git runs every repository operation; Qt's platform plugins draw the window, its SVG plugin the
# icons; the MIME database names the types of previewed files. The ZIP and cryptography
# libraries are opened by their sonames when first needed, so the scan of linked libraries does
# not see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "git (>= 1:2.36), qt6-qpa-plugins, libqt6svg6, shared-mime-info, libzip4, libssl3")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-image-formats-plugins")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "git-lfs")
# The package is made from the program alone; the tests and benchmarks need not be built for it.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
include(CPack)
