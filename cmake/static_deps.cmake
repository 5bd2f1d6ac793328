# The dependencies of a self-contained build (-DKEL_STATIC=ON): ICU (with
# its data), RE2 and the C++ runtime linked statically, fmt and toml++ used
# header-only, so that the kel binary needs only the C library. Defines the
# same target names that find_package gives in the ordinary build.
#
# Debian ships the archives in libicu-dev (libicuuc.a, libicudata.a) and
# libre2-dev (libre2.a); libfmt-dev and libtomlplusplus-dev ship only shared
# libraries, hence header-only. pugixml's own CMake files offer its archive
# (see CMakeLists.txt); nlohmann-json is header-only anyway.

find_library(KEL_ICUUC_ARCHIVE NAMES libicuuc.a REQUIRED)
find_library(KEL_ICUDATA_ARCHIVE NAMES libicudata.a REQUIRED)
find_library(KEL_RE2_ARCHIVE NAMES libre2.a REQUIRED)
find_path(KEL_ICU_INCLUDE_DIR unicode/uchar.h REQUIRED)
find_path(KEL_RE2_INCLUDE_DIR re2/re2.h REQUIRED)
find_path(KEL_FMT_INCLUDE_DIR fmt/format.h REQUIRED)
find_path(KEL_TOML_INCLUDE_DIR toml++/toml.h REQUIRED)
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)

add_library(ICU::uc INTERFACE IMPORTED)
set_target_properties(ICU::uc PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${KEL_ICU_INCLUDE_DIR}
  INTERFACE_LINK_LIBRARIES "${KEL_ICUUC_ARCHIVE};${KEL_ICUDATA_ARCHIVE};${CMAKE_DL_LIBS};Threads::Threads")

add_library(PkgConfig::RE2 INTERFACE IMPORTED)
set_target_properties(PkgConfig::RE2 PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${KEL_RE2_INCLUDE_DIR}
  INTERFACE_LINK_LIBRARIES "${KEL_RE2_ARCHIVE};Threads::Threads")

add_library(fmt::fmt INTERFACE IMPORTED)
set_target_properties(fmt::fmt PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${KEL_FMT_INCLUDE_DIR}
  INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY=1)

# toml++ is header-only unless told otherwise.
add_library(tomlplusplus::tomlplusplus INTERFACE IMPORTED)
set_target_properties(tomlplusplus::tomlplusplus PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${KEL_TOML_INCLUDE_DIR})

# Full RELRO, as Debian builds its own binaries.
add_link_options(-static-libstdc++ -static-libgcc -Wl,-z,relro,-z,now)
