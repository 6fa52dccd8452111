# The Debian packages, made by CPack from the install rules
# (tools/make_deb.sh configures the build for /usr and runs it):
#   ppmcodecs_VERSION_amd64.deb         the programs with their manual pages,
#                                       the library (shared with its SONAME, and
#                                       static), headers, CMake and pkg-config files
#   python3-ppmcodecs_VERSION_amd64.deb the Python package, when the module is built
# One package holds what install.cmake installs: the library has one user-facing
# version and no other package depends on it, so the usual split into a
# runtime and a -dev package would only add packages to keep in step.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ppmcodecs)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "ppmcodecs developers <ppmcodecs@example.org>"
    CACHE STRING "Maintainer field of the Debian packages")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Binaries as Debian ships them: stripped, with their library dependencies
# found by dpkg-shlibdeps and the library's shlibs and ldconfig trigger made.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Compressed manual pages, the copyright and changelog files in each
# package's documentation folder.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/finish_tree.cmake)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ppmcodecs)
set(CPACK_DEBIAN_PPMCODECS_PACKAGE_NAME ppmcodecs)
set(CPACK_DEBIAN_PPMCODECS_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PPMCODECS_DESCRIPTION
    "lossless compression of 8-bit RGB images
Three programs for binary PPM (P6) images, every pixel restored exactly:
cmenc and cmdec code with context mixing for the smallest files, fsecodec
with a colour transform, a spatial predictor and an FSE entropy coder for
speed. Both codecs are also a C library (libppmcodecs) with its headers,
CMake package and pkg-config file.")
# The ldconfig trigger the shared library needs.
set(CPACK_DEBIAN_PPMCODECS_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
if(TARGET _ppmcodecs)
  list(APPEND CPACK_COMPONENTS_ALL python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-ppmcodecs)
  set(CPACK_DEBIAN_PYTHON_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  # The module is built for this interpreter's version only.
  find_package(Python3 COMPONENTS Interpreter QUIET)
  math(EXPR next_minor "${Python3_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}), python3 (<< ${Python3_VERSION_MAJOR}.${next_minor}), python3-numpy, python3-tqdm")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "python3-pil, python3-distributed")
  set(CPACK_DEBIAN_PYTHON_DESCRIPTION
      "lossless compression of 8-bit RGB images (Python 3)
The ppmcodecs codecs for Python: numpy arrays and files coded with the
context-mixing codec and the FSE codec, Pillow plugins for their files, and
a command that compresses whole trees of images.")
endif()
include(CPack)
