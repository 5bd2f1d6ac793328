# Read by cpack once per generator: the Debian package installs below
# /usr, the tarball holds bin/ and share/ at its top.
if(CPACK_GENERATOR STREQUAL "TGZ")
  set(CPACK_PACKAGING_INSTALL_PREFIX "/")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
