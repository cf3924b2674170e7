# A Debian package of what `cmake --install` puts in place:
#   cpack -G DEB          (in a build folder; writes velmorin_<version>_<arch>.deb)
# installed under /usr. dpkg-shlibdeps (from dpkg-dev) derives the dependencies
# on the shared libraries the programs link (Qt, libpng, the C++ runtime).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmorin)
set(CPACK_PACKAGE_VENDOR "Velmorin developers")
set(CPACK_PACKAGE_CONTACT "Velmorin developers <velmorin@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The long description; CPack puts the summary above it and indents it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Velmorin models a biased magnetoresistive (MR) sensor element: a 16 x 32
grid of magnetization angles, relaxed by 401 biased five-point sweeps, whose
resistance it estimates under the anisotropic MR law. The window shows the
result as a number, a numeric table and a picture every time the Media Field
scroll bar moves; velmorin-cli gives the same results on the command line.")

include(CPack)
