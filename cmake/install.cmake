# Installation as a desktop game, and the Debian package made from it.
#
# Layout (relative to the prefix, so a moved prefix or a DESTDIR staging works):
#   games/pelinvort                       launcher on PATH: enters the picture folder, runs the game
#   libexec/pelinvort/pelinvort           the game itself (private: it needs the launcher's cwd)
#   share/pelinvort/                      the five pictures
#   share/applications/<id>.desktop       desktop entry, Path= the picture folder
#   share/metainfo/<id>.metainfo.xml      AppStream metadata
#   share/icons/hicolor/128x128/apps/pelinvort.png
#   share/man/man6/pelinvort.6.gz          the manual page
#   share/doc/pelinvort/                   copyright, changelog.gz
include(GNUInstallDirs)

get_filename_component(PELINVORT_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(PELINVORT_APP_ID "io.github.pelinvort.Pelinvort")

# Debian puts game commands in /usr/games; set this to "bin" where games/ is not on PATH.
set(PELINVORT_INSTALL_GAMESDIR "games" CACHE STRING
    "Where the pelinvort command goes, relative to the prefix")
set(PELINVORT_INSTALL_PRIVATEDIR "${CMAKE_INSTALL_LIBEXECDIR}/pelinvort" CACHE STRING
    "Where the game binary goes, relative to the prefix")
set(PELINVORT_INSTALL_PICTURESDIR "${CMAKE_INSTALL_DATADIR}/pelinvort")

set(PELINVORT_PICTURES
    player.jpg
    Alien2_0.png
    texturakamnya.jpg
    Alien3_0.png
    8.png)
list(TRANSFORM PELINVORT_PICTURES PREPEND "${PELINVORT_ROOT}/assets/")

# The game binary.
if(TARGET pelinvort)
  install(TARGETS pelinvort RUNTIME DESTINATION "${PELINVORT_INSTALL_PRIVATEDIR}")
  # A stripped install (`--strip`, the package) also drops the compiler's notes, as
  # Debian's dh_strip does: the .comment and .note sections serve nothing at run time.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP AND EXISTS \"${CMAKE_STRIP}\")
      set(_game \"${PELINVORT_INSTALL_PRIVATEDIR}/pelinvort\")
      if(NOT IS_ABSOLUTE \"\${_game}\")
        set(_game \"\${CMAKE_INSTALL_PREFIX}/\${_game}\")
      endif()
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
                              --remove-section=.note \"\$ENV{DESTDIR}\${_game}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()
  ")
else()
  message(STATUS "pelinvort: no game target yet, installing the data files only")
endif()

# The launcher knows where the game and the pictures are relative to itself.
foreach(dir GAMESDIR PRIVATEDIR PICTURESDIR)
  if(IS_ABSOLUTE "${PELINVORT_INSTALL_${dir}}")
    set(_pelinvort_full_${dir} "${PELINVORT_INSTALL_${dir}}")
  else()
    set(_pelinvort_full_${dir} "${CMAKE_INSTALL_PREFIX}/${PELINVORT_INSTALL_${dir}}")
  endif()
endforeach()
file(RELATIVE_PATH PELINVORT_LAUNCHER_TO_PICTURES
     "${_pelinvort_full_GAMESDIR}" "${_pelinvort_full_PICTURESDIR}")
file(RELATIVE_PATH PELINVORT_LAUNCHER_TO_GAME
     "${_pelinvort_full_GAMESDIR}" "${_pelinvort_full_PRIVATEDIR}/pelinvort")
configure_file("${PELINVORT_ROOT}/packaging/pelinvort.sh.in"
               "${CMAKE_CURRENT_BINARY_DIR}/packaging/pelinvort" @ONLY)
install(PROGRAMS "${CMAKE_CURRENT_BINARY_DIR}/packaging/pelinvort"
        DESTINATION "${PELINVORT_INSTALL_GAMESDIR}")

install(FILES ${PELINVORT_PICTURES} DESTINATION "${PELINVORT_INSTALL_PICTURESDIR}")
install(FILES "${PELINVORT_ROOT}/assets/pelinvort.png"
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/128x128/apps")
install(FILES "${PELINVORT_ROOT}/packaging/${PELINVORT_APP_ID}.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/metainfo")
install(FILES "${PELINVORT_ROOT}/packaging/copyright" DESTINATION "${CMAKE_INSTALL_DOCDIR}")

# The manual page and the changelog carry the version too: they must not fall behind.
file(STRINGS "${PELINVORT_ROOT}/packaging/changelog" _pelinvort_changelog_top LIMIT_COUNT 1)
if(NOT _pelinvort_changelog_top MATCHES "^pelinvort \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog: the newest entry is not version ${PROJECT_VERSION}: "
                      "${_pelinvort_changelog_top}")
endif()
file(STRINGS "${PELINVORT_ROOT}/packaging/pelinvort.6" _pelinvort_man_title REGEX "^\\.TH ")
if(NOT _pelinvort_man_title MATCHES "\"pelinvort ${PROJECT_VERSION}\"")
  message(FATAL_ERROR "packaging/pelinvort.6: the .TH line is not for version ${PROJECT_VERSION}: "
                      "${_pelinvort_man_title}")
endif()

# Both gzipped as Debian ships them (-n: no name or time stamp, so the bytes repeat).
find_program(PELINVORT_GZIP gzip REQUIRED)
set(_pelinvort_gzipped)
foreach(doc pelinvort.6 changelog)
  set(_out "${CMAKE_CURRENT_BINARY_DIR}/packaging/${doc}.gz")
  add_custom_command(
    OUTPUT "${_out}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${PELINVORT_ROOT}/packaging/${doc}"
            "${CMAKE_CURRENT_BINARY_DIR}/packaging/${doc}"
    COMMAND "${PELINVORT_GZIP}" -9nf "${CMAKE_CURRENT_BINARY_DIR}/packaging/${doc}"
    DEPENDS "${PELINVORT_ROOT}/packaging/${doc}"
    COMMENT "Compressing ${doc}"
    VERBATIM)
  list(APPEND _pelinvort_gzipped "${_out}")
endforeach()
add_custom_target(pelinvort_docs ALL DEPENDS ${_pelinvort_gzipped})
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/packaging/pelinvort.6.gz"
        DESTINATION "${CMAKE_INSTALL_MANDIR}/man6")
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz"
        DESTINATION "${CMAKE_INSTALL_DOCDIR}")

# The desktop entry's Path= must be the absolute picture folder of the prefix being
# installed to, which `cmake --install --prefix` may change after configuring: so it is
# written at install time (CMAKE_INSTALL_FULL_DATADIR, evaluated then).
install(CODE "
  set(_dir \"${PELINVORT_INSTALL_PICTURESDIR}\")
  if(IS_ABSOLUTE \"\${_dir}\")
    set(PELINVORT_PICTURES_DIR \"\${_dir}\")
  else()
    set(PELINVORT_PICTURES_DIR \"\${CMAKE_INSTALL_PREFIX}/\${_dir}\")
  endif()
  # One file per destination, so that installs to different prefixes do not race.
  string(MD5 _key \"\$ENV{DESTDIR}|\${PELINVORT_PICTURES_DIR}\")
  set(_out \"${CMAKE_CURRENT_BINARY_DIR}/packaging/desktop-\${_key}/${PELINVORT_APP_ID}.desktop\")
  configure_file(\"${PELINVORT_ROOT}/packaging/${PELINVORT_APP_ID}.desktop.in\" \"\${_out}\" @ONLY)
  set(_dest \"${CMAKE_INSTALL_DATAROOTDIR}/applications\")
  if(NOT IS_ABSOLUTE \"\${_dest}\")
    set(_dest \"\${CMAKE_INSTALL_PREFIX}/\${_dest}\")
  endif()
  file(INSTALL DESTINATION \"\${_dest}\" TYPE FILE FILES \"\${_out}\")
")

# Debian package: `cpack -G DEB` in the build folder.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "pelinvort")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Pelinvort developers")
set(PELINVORT_PACKAGE_MAINTAINER "The Pelinvort developers <pelinvort@example.org>" CACHE STRING
    "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${PELINVORT_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tile-digging game: collect crystals, avoid the virus")
set(CPACK_PACKAGE_DESCRIPTION
    "Pelinvort is a small single-player tile game. Each run deals a fresh board
of rock, loose stones and patches of a spreading virus, with five crystals
hidden among them. Move with W, A, S and D, dig through rock and push stones
aside; collect three crystals to win before the virus reaches you.")
# Staged with DESTDIR, so that the install-time prefix is /usr and not the staging folder
# (the desktop entry's Path= is taken from it).
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX "/usr")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "games")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries come from dpkg-shlibdeps where it works; the font is read at run time:
# DejaVu Sans Condensed Bold stands in when no Impact font is installed.
set(_pelinvort_runtime_libs
    "libsdl2-2.0-0, libsdl2-image-2.0-0, libsdl2-ttf-2.0-0, libfontconfig1")
find_program(PELINVORT_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(PELINVORT_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, fonts-dejavu-extra")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${_pelinvort_runtime_libs}, fonts-dejavu-core, fonts-dejavu-extra")
endif()
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "ttf-mscorefonts-installer")
include(CPack)
