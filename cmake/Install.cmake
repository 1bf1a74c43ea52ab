# Install layout and the Debian package.
#   cmake --install build --prefix /usr    installs the game
#   cd build && cpack -G DEB               makes tarnwick_<version>-1_<arch>.deb
# Only the programs players run and their data are installed: no tests,
# benchmarks or tools.
include(GNUInstallDirs)

set(TARNWICK_VERSION 0.18)
# Where the game looks for its data when it is neither told nor started in a
# data folder nor installed relocatably (see src/base/paths.cpp).
set(TARNWICK_INSTALLED_DATA_DIR ${CMAKE_INSTALL_FULL_DATADIR}/tarnwick)
if(EXISTS ${CMAKE_SOURCE_DIR}/src/base/paths.cpp)
  foreach(lib IN LISTS TARNWICK_LIBS ITEMS tw_base)
    if(TARGET ${lib})
      get_target_property(lib_sources ${lib} SOURCES)
      if(lib_sources MATCHES "src/base/paths.cpp")
        set_source_files_properties(${CMAKE_SOURCE_DIR}/src/base/paths.cpp TARGET_DIRECTORY ${lib} PROPERTIES
                                    COMPILE_DEFINITIONS TARNWICK_INSTALLED_DATA_DIR="${TARNWICK_INSTALLED_DATA_DIR}")
        break()
      endif()
    endif()
  endforeach()
endif()

install(TARGETS tarnwick RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET tarnwick-server)
  install(TARGETS tarnwick-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

set(data ${CMAKE_SOURCE_DIR}/data)
set(share ${CMAKE_INSTALL_DATADIR})
install(DIRECTORY ${data}/maps DESTINATION ${share}/tarnwick FILES_MATCHING PATTERN "*.twm")
install(DIRECTORY ${data}/graphics DESTINATION ${share}/tarnwick FILES_MATCHING PATTERN "*.bmp")
install(DIRECTORY ${data}/sounds DESTINATION ${share}/tarnwick FILES_MATCHING PATTERN "*.wav")
install(FILES ${data}/tarnwick.desktop DESTINATION ${share}/applications)
install(FILES ${data}/tarnwick.metainfo.xml DESTINATION ${share}/metainfo)
foreach(size 48 128 256)
  install(FILES ${data}/icons/tarnwick-${size}.png DESTINATION ${share}/icons/hicolor/${size}x${size}/apps
          RENAME tarnwick.png)
endforeach()
install(FILES ${data}/tarnwick.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
if(TARGET tarnwick-server)
  file(WRITE ${CMAKE_BINARY_DIR}/tarnwick-server.6 ".so man6/tarnwick.6\n")
  install(FILES ${CMAKE_BINARY_DIR}/tarnwick-server.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
endif()

# The Debian copyright file carries the licence, in the machine-readable form.
file(READ ${CMAKE_SOURCE_DIR}/LICENSE licence)
string(REGEX REPLACE "\n\n+" "\n.\n" licence "${licence}")
string(REGEX REPLACE "\n\\.\n$" "\n" licence "${licence}")
string(REGEX REPLACE "\n" "\n " licence "${licence}")
string(REGEX REPLACE " +\n" "\n" licence "${licence}")
string(REGEX REPLACE "\n $" "\n" licence "${licence}")
file(WRITE ${CMAKE_BINARY_DIR}/copyright
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: tarnwick\n"
     "\n"
     "Files: *\n"
     "Copyright: 2026 The Tarnwick developers\n"
     "License: Zlib\n"
     " ${licence}")
set(doc ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/copyright
              DESTINATION ${doc})
install(FILES ${data}/server.cfg.example DESTINATION ${doc} RENAME server.cfg)
# The unit names the program by its installed path, which is known only when
# installing (cpack installs below its own prefix).
install(CODE "
  set(bindir \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  set(docdir \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}\")
  if(IS_ABSOLUTE \"${CMAKE_INSTALL_BINDIR}\")
    set(bindir \"${CMAKE_INSTALL_BINDIR}\")
  endif()
  file(READ \"${data}/tarnwick-server.service.in\" unit)
  string(REPLACE \"@CMAKE_INSTALL_FULL_BINDIR@\" \"\${bindir}\" unit \"\${unit}\")
  string(REPLACE \"@CMAKE_INSTALL_FULL_DOCDIR@\" \"\${docdir}\" unit \"\${unit}\")
  file(WRITE \"${CMAKE_BINARY_DIR}/tarnwick-server.service\" \"\${unit}\")
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}\" TYPE FILE
       FILES \"${CMAKE_BINARY_DIR}/tarnwick-server.service\")
")

# Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_VERSION ${TARNWICK_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tarnwick developers")
set(CPACK_PACKAGE_CONTACT "The Tarnwick developers <tarnwick@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn-based artillery game with ropes")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Tarnwick is a two-dimensional, turn-based multiplayer artillery game.\n"
    "Every player leads a team of up to four balls on a map of straight walls\n"
    "above water. In his turn a player walks, jumps, swings on a rope hooked\n"
    "onto a wall and fires the weapon of the turn's crate; the last team with\n"
    "a ball on land wins. Players meet through a server: hosted from the\n"
    "menu, a private practice server, or a dedicated server, for which a\n"
    "systemd unit is included.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://tarnwick.example.org)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)

# The packaging test: installs into a scratch folder, builds the package and
# runs what was installed. Slow, so it has a label of its own:
#   ctest -L packaging      (ctest -LE packaging leaves it out)
if(TARNWICK_TESTS AND TARGET tw_testsupport)
  find_package(GTest REQUIRED)
  add_executable(install_test ${CMAKE_SOURCE_DIR}/tests/packaging/install_test.cpp)
  target_link_libraries(install_test PRIVATE tw_testsupport tw_all GTest::gtest tw_testmain)
  target_include_directories(install_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/support ${CMAKE_SOURCE_DIR}/src)
  target_compile_definitions(install_test PRIVATE TARNWICK_BUILD_DIR="${CMAKE_BINARY_DIR}"
                             TARNWICK_CMAKE="${CMAKE_COMMAND}" TARNWICK_CPACK="${CMAKE_CPACK_COMMAND}")
  add_dependencies(install_test tarnwick)
  add_test(NAME packaging COMMAND install_test)
  # A missing tool skips a case (GTEST_SKIP): CTest then reports the test as skipped, not passed.
  set_tests_properties(packaging PROPERTIES LABELS packaging TIMEOUT 1800 RUN_SERIAL TRUE RESOURCE_LOCK display
                       SKIP_RETURN_CODE 77)
endif()
