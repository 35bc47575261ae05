# Layers point down: app, scenes -> ui, effects, online, services, economy ->
# game -> engine, net. Each folder is one library, and each library sees only
# the headers of its own folder and of the libraries it links: it compiles
# against a folder of its own in the build tree that holds a link to its
# source folder and nothing else. A header included from a layer above (or
# from a sibling it does not link) is then simply not found, so the build
# refuses the arrow instead of a reviewer having to spot it.

# snakes_layer(<target> <folder>): <folder> (e.g. "game", "scenes/art") is
# what <target> and everything linking it may include as "<folder>/...".
function(snakes_layer target folder)
  set(root "${PROJECT_BINARY_DIR}/layers/${target}")
  get_filename_component(parent "${root}/${folder}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  if(NOT EXISTS "${root}/${folder}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${folder}" "${root}/${folder}" SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC "${root}")
endfunction()

# snakes_folder_library(<target> <folder> <linked libraries>...): one static
# library of <folder>/*.cpp, plus <folder>/native/*.cpp outside the browser
# build (desktop-only backends) or <folder>/web/*.cpp inside it, linking only
# what is named.
function(snakes_folder_library target folder)
  file(GLOB sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${folder}/*.cpp")
  if(NOT SNAKES_PORTABLE_ONLY)
    file(GLOB native_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${folder}/native/*.cpp")
    list(APPEND sources ${native_sources})
  endif()
  # Files under a web/ folder are the browser's counterparts.
  if(EMSCRIPTEN)
    file(GLOB web_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${folder}/web/*.cpp")
    list(APPEND sources ${web_sources})
  endif()
  add_library(${target} STATIC ${sources})
  snakes_layer(${target} ${folder})
  target_link_libraries(${target} PUBLIC ${ARGN})
endfunction()
