# Install layout. The Debian packages are built from debian/ (see
# tools/package.sh); this file only says where every file goes:
#   cmake --install build --prefix /usr    installs the game and the server
# Only the programs and their data are installed: no tests, benchmarks or
# tools. Debian's build puts the programs in /usr/games
# (-DCMAKE_INSTALL_BINDIR=games) and the unit in /lib/systemd/system.
include(GNUInstallDirs)

set(TARNWICK_VERSION 0.18)
set(TARNWICK_SYSTEMD_UNIT_DIR lib/systemd/system CACHE STRING
    "Where the systemd units go (relative: below the install prefix)")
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

# The translations' folder the game reads when nothing nearer has them.
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/base/i18n.cpp TARGET_DIRECTORY tw_base PROPERTIES
                            COMPILE_DEFINITIONS TARNWICK_LOCALE_DIR="${CMAKE_INSTALL_FULL_LOCALEDIR}")
foreach(language IN LISTS TARNWICK_LANGUAGES)
  install(FILES ${CMAKE_BINARY_DIR}/locale/${language}/LC_MESSAGES/tarnwick.mo
          DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/${language}/LC_MESSAGES)
endforeach()

install(TARGETS tarnwick RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS tarnwick-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS tarnwick-master RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(data ${CMAKE_SOURCE_DIR}/data)
set(share ${CMAKE_INSTALL_DATADIR})
install(DIRECTORY ${data}/maps DESTINATION ${share}/tarnwick FILES_MATCHING PATTERN "*.twm")
install(DIRECTORY ${data}/graphics DESTINATION ${share}/tarnwick FILES_MATCHING PATTERN "*.png"
        PATTERN "*.ttf" PATTERN "DejaVu-LICENSE")
install(DIRECTORY ${data}/sounds DESTINATION ${share}/tarnwick FILES_MATCHING PATTERN "*.wav")
install(FILES ${data}/tarnwick.desktop DESTINATION ${share}/applications)
install(FILES ${data}/io.github.tarnwick.tarnwick.metainfo.xml DESTINATION ${share}/metainfo)
foreach(size 48 128 256)
  install(FILES ${data}/icons/tarnwick-${size}.png DESTINATION ${share}/icons/hicolor/${size}x${size}/apps
          RENAME tarnwick.png)
endforeach()
install(FILES ${data}/tarnwick.6 ${data}/tarnwick-server.6 ${data}/tarnwick-master.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The pictures the AppStream file shows (taken from the game by its tests).
install(DIRECTORY ${CMAKE_SOURCE_DIR}/doc/screenshots DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The operator's settings of the dedicated server (read by the unit) and
# the units. Units name their programs and files by installed paths, known
# for sure only when installing (cmake --install --prefix may differ from
# the configured prefix); the settings go where the unit says. Each
# data/<name>.service.in becomes <name>.service.
file(GLOB units CONFIGURE_DEPENDS ${data}/*.service.in)
install(CODE "
    set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
    set(bindir \"${CMAKE_INSTALL_BINDIR}\")
    if(NOT IS_ABSOLUTE \"\${bindir}\")
      set(bindir \"\${prefix}/\${bindir}\")
    endif()
    set(sysconfdir \"${CMAKE_INSTALL_SYSCONFDIR}\")
    if(NOT IS_ABSOLUTE \"\${sysconfdir}\")
      if(prefix STREQUAL \"/usr\")
        set(sysconfdir /etc)
      else()
        set(sysconfdir \"\${prefix}/\${sysconfdir}\")
      endif()
    endif()
    set(unitdir \"${TARNWICK_SYSTEMD_UNIT_DIR}\")
    if(NOT IS_ABSOLUTE \"\${unitdir}\")
      set(unitdir \"\${prefix}/\${unitdir}\")
    endif()
    file(INSTALL DESTINATION \"\${sysconfdir}/tarnwick\" TYPE FILE FILES \"${data}/server.cfg.example\"
         RENAME server.cfg)
    foreach(unit_in IN ITEMS ${units})
    get_filename_component(unit_name \"\${unit_in}\" NAME)
    string(REGEX REPLACE \"[.]in$\" \"\" unit_name \"\${unit_name}\")
    file(READ \"\${unit_in}\" unit)
    string(REPLACE \"@BINDIR@\" \"\${bindir}\" unit \"\${unit}\")
    string(REPLACE \"@SYSCONFDIR@\" \"\${sysconfdir}\" unit \"\${unit}\")
    file(WRITE \"${CMAKE_BINARY_DIR}/\${unit_name}\" \"\${unit}\")
    file(INSTALL DESTINATION \"\${unitdir}\" TYPE FILE FILES \"${CMAKE_BINARY_DIR}/\${unit_name}\")
    endforeach()
")

# The install test: installs into a scratch folder and runs what was
# installed. The Debian packages have a test of their own
# (tests/packaging/package_test.sh). Slow, so they have a label:
#   ctest -L packaging      (ctest -LE packaging leaves them out)
if(TARNWICK_TESTS AND TARGET tw_testsupport)
  find_package(GTest REQUIRED)
  add_executable(install_test ${CMAKE_SOURCE_DIR}/tests/packaging/install_test.cpp)
  target_link_libraries(install_test PRIVATE tw_testsupport tw_all GTest::gtest tw_testmain)
  target_include_directories(install_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/support ${CMAKE_SOURCE_DIR}/src)
  target_compile_definitions(install_test PRIVATE TARNWICK_BUILD_DIR="${CMAKE_BINARY_DIR}"
                             TARNWICK_CMAKE="${CMAKE_COMMAND}")
  add_dependencies(install_test tarnwick tarnwick-server)
  # Its own network and screen (tests/support/isolated.sh). It still runs
  # alone, at the end of tools/test.sh (label "alone"): beside the others on
  # two busy cores the leak checker's tracer crashed in the installed game
  # as it ended.
  add_test(NAME packaging COMMAND sh ${CMAKE_SOURCE_DIR}/tests/support/isolated.sh $<TARGET_FILE:install_test>)
  # A missing tool skips a case (GTEST_SKIP): CTest then reports the test as skipped, not passed.
  set_tests_properties(packaging PROPERTIES LABELS "packaging;alone" TIMEOUT 1800 SKIP_RETURN_CODE 77 RUN_SERIAL TRUE
                       PROCESSORS ${TARNWICK_SLOTS_PER_CORE})
  # The packages are release builds of their own (tools/package.sh): built
  # and tested once, from the plain build's run, not again under sanitizers.
  if(NOT TARNWICK_SANITIZE AND NOT TARNWICK_TSAN)
    add_test(NAME debian_packages COMMAND bash ${CMAKE_SOURCE_DIR}/tests/packaging/package_test.sh
             ${CMAKE_BINARY_DIR}/debian-packages)
    set_tests_properties(debian_packages PROPERTIES LABELS packaging TIMEOUT 900 SKIP_RETURN_CODE 77 COST 45
                         PROCESSORS ${TARNWICK_SLOTS_PER_CORE})
  endif()
endif()
