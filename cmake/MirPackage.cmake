# Installing the game and its Debian package.
#
# `cmake --install build` (or `make install` in build/) puts the game where a desktop expects
# it:
#   games/mirendal                                 the program (Debian's folder of games)
#   share/mirendal/                                the content: levels, tables, settings
#   share/applications/mirendal.desktop            the applications menu and the mirendal: links
#   share/icons/hicolor/NxN/apps/mirendal.png      the icon, drawn by `mirendal icon`
#   share/metainfo/example.mirendal.Mirendal.metainfo.xml   the software centres' entry
#   share/man/man6/mirendal.6.gz                   the manual, written by `mirendal manual`
#   share/doc/mirendal/copyright, changelog.gz
# The program finds share/mirendal beside its own folder (see contentFolder), so the same
# build runs from build/ on the source tree's data/ and, installed, on the installed copy.
#
# `make package` in build/ (or `make package` at the top) builds the .deb with CPack.
#
# Sanitizer builds are for tests only: they neither draw the installed files nor package.

set(MIR_PACKAGING_DEFAULT ON)
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  set(MIR_PACKAGING_DEFAULT OFF)
endif()
option(MIR_PACKAGING "Draw the icons and the manual, install the game and package it"
  ${MIR_PACKAGING_DEFAULT})
if(NOT MIR_PACKAGING)
  return()
endif()

set(MIR_MAINTAINER "The Mirendal developers <developers@mirendal.example>")
set(MIR_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(MIR_GENERATED ${PROJECT_BINARY_DIR}/installed)
find_program(MIR_GZIP gzip REQUIRED)

# Directories of the installation as Debian wants them (0755 whatever the umask).
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# ---- files drawn or written by the program itself, and the package's documents -------------
set(mir_generated_files)
foreach(size ${MIR_ICON_SIZES})
  set(icon ${MIR_GENERATED}/icons/${size}x${size}/mirendal.png)
  add_custom_command(OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${MIR_GENERATED}/icons/${size}x${size}
    COMMAND $<TARGET_FILE:mirendal> icon --size ${size} --png ${icon}
    DEPENDS mirendal
    COMMENT "Drawing the ${size}x${size} icon" VERBATIM)
  list(APPEND mir_generated_files ${icon})
endforeach()

# Compressed as Debian wants them: gzip -9, no name or time stamp in the file.
add_custom_command(OUTPUT ${MIR_GENERATED}/mirendal.6.gz
  COMMAND $<TARGET_FILE:mirendal> manual --date ${MIR_VERSION_DAY} --out
    ${MIR_GENERATED}/mirendal.6
  COMMAND ${MIR_GZIP} -9nf ${MIR_GENERATED}/mirendal.6
  DEPENDS mirendal
  COMMENT "Writing the manual page" VERBATIM)
list(APPEND mir_generated_files ${MIR_GENERATED}/mirendal.6.gz)

configure_file(${CMAKE_CURRENT_LIST_DIR}/package/changelog.in ${MIR_GENERATED}/changelog @ONLY)
add_custom_command(OUTPUT ${MIR_GENERATED}/changelog.gz
  COMMAND ${MIR_GZIP} -9nkf ${MIR_GENERATED}/changelog
  DEPENDS ${MIR_GENERATED}/changelog
  COMMENT "Compressing the package's changelog" VERBATIM)
list(APPEND mir_generated_files ${MIR_GENERATED}/changelog.gz)

add_custom_target(mir_installed_files ALL DEPENDS ${mir_generated_files})

# ---- install rules ------------------------------------------------------------------------
install(TARGETS mirendal RUNTIME DESTINATION ${MIR_PROGRAM_INSTALL_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/ DESTINATION ${MIR_CONTENT_INSTALL_DIR}
  PATTERN desktop EXCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/data/desktop/mirendal.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/desktop/example.mirendal.Mirendal.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size ${MIR_ICON_SIZES})
  install(FILES ${MIR_GENERATED}/icons/${size}x${size}/mirendal.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${MIR_GENERATED}/mirendal.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/package/copyright ${MIR_GENERATED}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# ---- the Debian package -------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mirendal)
set(CPACK_PACKAGE_VERSION ${MIR_VERSION})
set(CPACK_PACKAGE_VENDOR "The Mirendal developers")
set(CPACK_PACKAGE_CONTACT ${MIR_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "2D action platformer in ancient Egypt")
set(CPACK_PACKAGE_DESCRIPTION
  "Isis runs, jumps and fights through 25 side-scrolling levels on two maps,
collecting coins and the scattered body parts of Osiris. She plays in three
tiers, each with weapons of its own bought in the shop between levels.
Keyboard, game controller, mouse and touch; any window size or full screen.
Every picture is drawn by the game itself, the sound is synthesized.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${MIR_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries from the program's own links (dpkg-shlibdeps); the font it draws texts with.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://mirendal.example/")
include(CPack)
