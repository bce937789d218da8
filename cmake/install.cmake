# Installation as a desktop game (the Debian package, debian/, installs through it too).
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

# What `cmake --build BUILD --target uninstall` needs to undo an install safely: the folders
# that did not exist before (the only ones it may remove), and at the end, what was installed
# where, with each file's hash (a file changed since, e.g. by a package, is not ours to
# remove) and whether DESTDIR was set (then the manifest's paths are not where the files are).
set(PELINVORT_INSTALL_RECORD "${CMAKE_BINARY_DIR}/install_record.txt")
set(_pelinvort_install_dirs
    "${PELINVORT_INSTALL_GAMESDIR}"
    "${PELINVORT_INSTALL_PRIVATEDIR}"
    "${PELINVORT_INSTALL_PICTURESDIR}"
    "${CMAKE_INSTALL_DATAROOTDIR}/applications"
    "${CMAKE_INSTALL_DATAROOTDIR}/metainfo"
    "${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/128x128/apps"
    "${CMAKE_INSTALL_MANDIR}/man6"
    "${CMAKE_INSTALL_DOCDIR}")
install(CODE "
  set(_pelinvort_made_dirs)
  # A staged install is not undone from here.
  if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
  # Installed again over the same prefix: the folders the first install made are still ours.
  if(EXISTS \"${PELINVORT_INSTALL_RECORD}\")
    file(STRINGS \"${PELINVORT_INSTALL_RECORD}\" _lines)
    set(_same_prefix OFF)
    set(_staged OFF)
    foreach(_line IN LISTS _lines)
      if(_line STREQUAL \"prefix \${CMAKE_INSTALL_PREFIX}\")
        set(_same_prefix ON)
      elseif(_line MATCHES \"^destdir .\")
        set(_staged ON)
      endif()
    endforeach()
    if(_same_prefix AND NOT _staged)
      foreach(_line IN LISTS _lines)
        if(_line MATCHES \"^folder (.*)\")
          list(APPEND _pelinvort_made_dirs \"\${CMAKE_MATCH_1}\")
        endif()
      endforeach()
    endif()
  endif()
  foreach(_dir ${_pelinvort_install_dirs})
    if(NOT IS_ABSOLUTE \"\${_dir}\")
      set(_dir \"\${CMAKE_INSTALL_PREFIX}/\${_dir}\")
    endif()
    cmake_path(NORMAL_PATH _dir)
    string(REGEX REPLACE \"(.)/$\" \"\\\\1\" _dir \"\${_dir}\")
    # Up to the first folder that is there already.
    while(NOT EXISTS \"\${_dir}\")
      list(APPEND _pelinvort_made_dirs \"\${_dir}\")
      cmake_path(GET _dir PARENT_PATH _parent)
      if(_parent STREQUAL _dir)
        break()
      endif()
      set(_dir \"\${_parent}\")
    endwhile()
  endforeach()
  endif()
")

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
# The Debian package's own copyright and changelog: one copy of each for every install.
install(FILES "${PELINVORT_ROOT}/debian/copyright" DESTINATION "${CMAKE_INSTALL_DOCDIR}")

# The changelog, the AppStream data and the manual page carry the version too: they must not
# fall behind.
file(STRINGS "${PELINVORT_ROOT}/debian/changelog" _pelinvort_changelog_top LIMIT_COUNT 1)
if(NOT _pelinvort_changelog_top MATCHES "^pelinvort \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "debian/changelog: the newest entry is not version ${PROJECT_VERSION}: "
                      "${_pelinvort_changelog_top}")
endif()
file(STRINGS "${PELINVORT_ROOT}/packaging/${PELINVORT_APP_ID}.metainfo.xml" _pelinvort_release
     REGEX "<release " LIMIT_COUNT 1)
if(NOT _pelinvort_release MATCHES "version=\"${PROJECT_VERSION}\"")
  message(FATAL_ERROR "packaging/${PELINVORT_APP_ID}.metainfo.xml: the newest release is not "
                      "version ${PROJECT_VERSION}: ${_pelinvort_release}")
endif()
file(STRINGS "${PELINVORT_ROOT}/packaging/pelinvort.6" _pelinvort_man_title REGEX "^\\.TH ")
if(NOT _pelinvort_man_title MATCHES "\"pelinvort ${PROJECT_VERSION}\"")
  message(FATAL_ERROR "packaging/pelinvort.6: the .TH line is not for version ${PROJECT_VERSION}: "
                      "${_pelinvort_man_title}")
endif()

# Both gzipped as Debian ships them (-n: no name or time stamp, so the bytes repeat).
find_program(PELINVORT_GZIP gzip REQUIRED)
set(_pelinvort_gzipped)
foreach(doc packaging/pelinvort.6 debian/changelog)
  get_filename_component(_name "${doc}" NAME)
  set(_out "${CMAKE_CURRENT_BINARY_DIR}/packaging/${_name}.gz")
  add_custom_command(
    OUTPUT "${_out}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${PELINVORT_ROOT}/${doc}"
            "${CMAKE_CURRENT_BINARY_DIR}/packaging/${_name}"
    COMMAND "${PELINVORT_GZIP}" -9nf "${CMAKE_CURRENT_BINARY_DIR}/packaging/${_name}"
    DEPENDS "${PELINVORT_ROOT}/${doc}"
    COMMENT "Compressing ${_name}"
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

# Written last, when every file is in place (the manifest follows it). A staged install after
# a real one keeps the real one's record, so that the uninstall still undoes it: it only notes
# where it staged, since the manifest CMake writes next is the staged one's.
install(CODE "
  set(_record)
  set(_real_record \"\")
  if(NOT \"\$ENV{DESTDIR}\" STREQUAL \"\" AND EXISTS \"${PELINVORT_INSTALL_RECORD}\")
    file(STRINGS \"${PELINVORT_INSTALL_RECORD}\" _lines)
    set(_real OFF)
    foreach(_line IN LISTS _lines)
      if(_line MATCHES \"^destdir *$\")
        set(_real ON)
      endif()
    endforeach()
    if(_real)
      foreach(_line IN LISTS _lines)
        if(NOT _line MATCHES \"^staged\")
          string(APPEND _real_record \"\${_line}\\n\")
        endif()
      endforeach()
    endif()
  endif()
  if(NOT \"\${_real_record}\" STREQUAL \"\")
    string(APPEND _real_record \"staged \$ENV{DESTDIR}\\n\")
    string(APPEND _real_record \"staged-prefix \${CMAKE_INSTALL_PREFIX}\\n\")
    file(WRITE \"${PELINVORT_INSTALL_RECORD}\" \"\${_real_record}\")
  else()
  string(APPEND _record \"destdir \$ENV{DESTDIR}\\n\")
  string(APPEND _record \"prefix \${CMAKE_INSTALL_PREFIX}\\n\")
  if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
    foreach(_file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
      file(SHA256 \"\${_file}\" _hash)
      string(APPEND _record \"file \${_hash} \${_file}\\n\")
    endforeach()
    list(REMOVE_DUPLICATES _pelinvort_made_dirs)
    foreach(_dir IN LISTS _pelinvort_made_dirs)
      if(IS_DIRECTORY \"\${_dir}\")
        string(APPEND _record \"folder \${_dir}\\n\")
      endif()
    endforeach()
  endif()
  file(WRITE \"${PELINVORT_INSTALL_RECORD}\" \"\${_record}\")
  endif()
")

add_custom_target(uninstall
  COMMAND sh "${PELINVORT_ROOT}/cmake/uninstall.sh" "${CMAKE_BINARY_DIR}"
  COMMENT "Removing what the last install put in place"
  VERBATIM)
