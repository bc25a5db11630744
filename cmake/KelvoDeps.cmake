# Third-party libraries as imported targets:
#   Kelvo::tinyxml, Kelvo::png (with zlib), Kelvo::zstd, Kelvo::gtest, Kelvo::gtest_main
# Natively they come from Debian's -dev packages; for the mingw targets from
# the cache that scripts/cross-deps.sh fills.

if(WIN32)
  set(KELVO_DEPS_CACHE "$ENV{KELVO_DEPS_CACHE}")
  if(NOT KELVO_DEPS_CACHE)
    set(KELVO_DEPS_CACHE "$ENV{HOME}/.cache/kelvo-deps")
  endif()
  set(_root "${KELVO_DEPS_CACHE}/${KELVO_TARGET_TRIPLE}")

  # The newest cached build of one package: <root>/<name>-<version>.
  function(_kelvo_cached name out)
    file(GLOB _dirs LIST_DIRECTORIES true "${_root}/${name}-*")
    list(SORT _dirs COMPARE NATURAL)
    list(POP_BACK _dirs _dir)
    if(NOT _dir OR NOT EXISTS "${_dir}/.done")
      message(FATAL_ERROR "${name} for ${KELVO_TARGET_TRIPLE} is not in ${_root}: run scripts/setup.sh")
    endif()
    set(${out} "${_dir}" PARENT_SCOPE)
  endfunction()

  function(_kelvo_static target dir lib)
    add_library(${target} STATIC IMPORTED GLOBAL)
    set_target_properties(${target} PROPERTIES
      IMPORTED_LOCATION "${dir}/lib/${lib}"
      INTERFACE_INCLUDE_DIRECTORIES "${dir}/include")
  endfunction()

  _kelvo_cached(tinyxml _tinyxml)
  _kelvo_static(Kelvo::tinyxml "${_tinyxml}" libtinyxml.a)
  set_property(TARGET Kelvo::tinyxml PROPERTY INTERFACE_COMPILE_DEFINITIONS TIXML_USE_STL)

  # Static zlib: the setup executable must not need a zlib1.dll beside it.
  set(ZLIB_USE_STATIC_LIBS ON)
  find_package(ZLIB REQUIRED)
  _kelvo_cached(libpng _png)
  _kelvo_static(Kelvo::png "${_png}" libpng16.a)
  set_property(TARGET Kelvo::png PROPERTY INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)

  _kelvo_cached(libzstd _zstd)
  _kelvo_static(Kelvo::zstd "${_zstd}" libzstd.a)

  _kelvo_cached(googletest _gtest)
  _kelvo_static(Kelvo::gtest "${_gtest}" libgtest.a)
  _kelvo_static(Kelvo::gtest_main "${_gtest}" libgtest_main.a)
  set_property(TARGET Kelvo::gtest_main PROPERTY INTERFACE_LINK_LIBRARIES Kelvo::gtest)

  # One self-contained executable: no mingw runtime DLLs beside it.
  add_link_options(-static)
else()
  find_path(TINYXML_INCLUDE_DIR tinyxml.h REQUIRED)
  find_library(TINYXML_LIBRARY tinyxml REQUIRED)
  add_library(Kelvo::tinyxml UNKNOWN IMPORTED GLOBAL)
  set_target_properties(Kelvo::tinyxml PROPERTIES
    IMPORTED_LOCATION "${TINYXML_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${TINYXML_INCLUDE_DIR}"
    INTERFACE_COMPILE_DEFINITIONS TIXML_USE_STL)

  find_package(PNG REQUIRED)
  add_library(Kelvo::png INTERFACE IMPORTED GLOBAL)
  set_property(TARGET Kelvo::png PROPERTY INTERFACE_LINK_LIBRARIES PNG::PNG)

  # Debian's libzstd-dev, found as tinyxml is.
  find_path(ZSTD_INCLUDE_DIR zstd.h REQUIRED)
  find_library(ZSTD_LIBRARY zstd REQUIRED)
  add_library(Kelvo::zstd UNKNOWN IMPORTED GLOBAL)
  set_target_properties(Kelvo::zstd PROPERTIES
    IMPORTED_LOCATION "${ZSTD_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${ZSTD_INCLUDE_DIR}")

  if(NOT KELVO_FUZZ)
    find_package(GTest REQUIRED)
    add_library(Kelvo::gtest INTERFACE IMPORTED GLOBAL)
    set_property(TARGET Kelvo::gtest PROPERTY INTERFACE_LINK_LIBRARIES GTest::gtest)
    add_library(Kelvo::gtest_main INTERFACE IMPORTED GLOBAL)
    set_property(TARGET Kelvo::gtest_main PROPERTY INTERFACE_LINK_LIBRARIES GTest::gtest_main)
  endif()
endif()
