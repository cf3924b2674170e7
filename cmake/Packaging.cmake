# Debian packages of what `cmake --install` puts in place, one per component:
#   cpack -G DEB          (in a build folder) writes
#     velmorin_<version>_<arch>.deb          Runtime: the programs, the palette,
#                                            the desktop entry, icon and manual
#     python3-velmorin_<version>_<arch>.deb  Python: the module, where Debian's
#                                            python3 finds it (built with it)
# installed under /usr. dpkg-shlibdeps (from dpkg-dev) derives the dependencies
# on the shared libraries the programs and the module link (Qt, libpng, FFTW,
# the C++ runtime).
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

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Runtime)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME velmorin)
if(TARGET velmorin_python)
  list(APPEND CPACK_COMPONENTS_ALL Python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-velmorin)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  # The module is built for one python3 version: Debian's own.
  string(REPLACE "." ";" python_version_parts ${VELMORIN_PYTHON_VERSION})
  list(GET python_version_parts 0 python_major)
  list(GET python_version_parts 1 python_minor)
  math(EXPR python_next_minor "${python_minor} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
    "python3 (>= ${python_major}.${python_minor}~), python3 (<< ${python_major}.${python_next_minor}), python3-numpy")
  # The long description; CPack puts the summary above it.
  set(CPACK_DEBIAN_PYTHON_DESCRIPTION
    "The Python module of Velmorin (import velmorin): its designs, runs, transfer
curves, metrics and studies for Python, the results as NumPy arrays, the same
as velmorin-cli's to the bit; and a run's magnetization and current density
as OVF 2.0 files.")
endif()

include(CPack)
