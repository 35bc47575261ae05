# Installing the desktop game: the program, its board and voice lines, a
# desktop entry and the icon the game draws itself, and a .deb made by CPack.
#   cmake --install build --prefix ~/.local
#   (cd build && cpack -G DEB)
if(SNAKES_PORTABLE_ONLY OR NOT TARGET snakes)
  return()
endif()
include(GNUInstallDirs)

set(SNAKES_DATA_FOLDER "${CMAKE_INSTALL_DATADIR}/snakes-and-ladders")

install(TARGETS snakes RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES "${PROJECT_SOURCE_DIR}/assets/boards/classic.json" DESTINATION "${SNAKES_DATA_FOLDER}/boards")
# Spoken lines are made at build time when espeak-ng is there; without them
# the game speaks in synthesised tones, so they are optional.
install(DIRECTORY "${CMAKE_BINARY_DIR}/assets/voice" DESTINATION "${SNAKES_DATA_FOLDER}" OPTIONAL
        FILES_MATCHING PATTERN "*.wav")

# The icon is drawn by the game at build time, at the sizes desktops ask for.
set(SNAKES_ICON_SIZES 48 64 128 256 512)
set(SNAKES_ICONS "")
foreach(size ${SNAKES_ICON_SIZES})
  set(icon "${CMAKE_BINARY_DIR}/icons/${size}x${size}/snakes-and-ladders.png")
  add_custom_command(OUTPUT "${icon}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/icons/${size}x${size}"
    COMMAND $<TARGET_FILE:snakes> --icon "${icon}" --size ${size}x${size}
    DEPENDS snakes
    COMMENT "Drawing the ${size}x${size} icon"
    VERBATIM)
  list(APPEND SNAKES_ICONS "${icon}")
  install(FILES "${icon}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
endforeach()
add_custom_target(snakes_icons ALL DEPENDS ${SNAKES_ICONS})

# By name, so the entry is right wherever the package or prefix puts it.
set(SNAKES_EXEC "snakes")
configure_file("${CMAKE_CURRENT_LIST_DIR}/snakes-and-ladders.desktop.in"
               "${CMAKE_BINARY_DIR}/snakes-and-ladders.desktop" @ONLY)
install(FILES "${CMAKE_BINARY_DIR}/snakes-and-ladders.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")

set(CPACK_PACKAGE_NAME "snakes-and-ladders")
set(CPACK_PACKAGE_VENDOR "Snakes & Ladders developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Snakes & Ladders: a friendly board game for two to four players")
set(CPACK_PACKAGE_DESCRIPTION
    "Race your token from the start to square 100 and beyond. Prime ladders lift you, square snakes bite you down. Play against the computer, pass one device around, or learn the rules in the tutorial.")
set(CPACK_PACKAGE_CONTACT "maintainers@snakes-and-ladders.invalid")
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_PACKAGE_SECTION "games")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the program links (SDL2, Cairo, Pango) become the package's
# dependencies; the fonts are read at run time (the emoji font draws emoji
# in names in colour).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, fonts-noto-color-emoji")
# Names in Chinese, Japanese or Korean need a font with those letters.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-wqy-microhei")
include(CPack)
