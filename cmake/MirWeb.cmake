# The browser build (`make web`): the game compiled by emscripten into index.html, its .js, its
# .wasm and the content as preloaded data. The libraries come from scripts/build-web-deps (a
# cache folder of static libraries built from Debian's sources), given as MIR_WEB_PREFIX; none
# of the desktop's libraries, tests or tools are built. The game runs on the browser's frames,
# keeps its data folder in IndexedDB and starts no thread.

if(NOT MIR_WEB_PREFIX OR NOT EXISTS ${MIR_WEB_PREFIX}/lib/libSDL2.a)
  message(FATAL_ERROR "MIR_WEB_PREFIX must name the folder scripts/build-web-deps printed")
endif()
set(P ${MIR_WEB_PREFIX})

# The built static libraries as targets of their own; the sysroot's SDL2 package files would
# point at emscripten's download-only port.
function(mir_web_library name file)
  add_library(${name} STATIC IMPORTED)
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION ${P}/lib/${file}
    INTERFACE_INCLUDE_DIRECTORIES "${ARGN}")
endfunction()
mir_web_library(web_z libz.a ${P}/include)
mir_web_library(web_box2d libbox2d.a ${P}/include)
mir_web_library(web_sdl2 libSDL2.a ${P}/include;${P}/include/SDL2)
mir_web_library(web_freetype libfreetype.a ${P}/include/freetype2)
mir_web_library(web_png libpng16.a ${P}/include)
mir_web_library(web_sdl2_ttf libSDL2_ttf.a ${P}/include/SDL2)
mir_web_library(web_sdl2_mixer libSDL2_mixer.a ${P}/include/SDL2)
mir_web_library(web_sdl2_image libSDL2_image.a ${P}/include/SDL2)

# The desktop's warnings, but for two of clang's own that g++ does not give: that clang 15 will
# drop the experimental coroutine header (platform/portable/coroutine.h uses it only here), and
# constants no code uses (g++ leaves those to the linker). The rest stay errors.
set(MIR_WEB_WARNINGS -Wall -Wextra -Wshadow -Wconversion -Wsign-conversion -Wpedantic -Werror
  -Wno-deprecated-experimental-coroutine -Wno-unused-const-variable)
# The game catches exceptions (a broken file, a bad number): emscripten's are off unless asked.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

# The engine layer without libcurl's HTTP client (the browser's fetch takes its place:
# clients/http_client_fetch.cpp).
file(GLOB_RECURSE MIR_WEB_PLATFORM CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/platform/*.cpp)
list(FILTER MIR_WEB_PLATFORM EXCLUDE REGEX "/clients/http_client.cpp$")
file(GLOB_RECURSE MIR_WEB_GAME CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/src/loading/*.cpp ${PROJECT_SOURCE_DIR}/src/sound/*.cpp
  ${PROJECT_SOURCE_DIR}/src/level/*.cpp ${PROJECT_SOURCE_DIR}/src/play/*.cpp
  ${PROJECT_SOURCE_DIR}/src/flow/*.cpp ${PROJECT_SOURCE_DIR}/src/progress/*.cpp
  ${PROJECT_SOURCE_DIR}/src/menus/*.cpp ${PROJECT_SOURCE_DIR}/src/services/*.cpp
  ${PROJECT_SOURCE_DIR}/src/content/*.cpp ${PROJECT_SOURCE_DIR}/src/bot/*.cpp)
set(MIR_WEB_APP ${PROJECT_SOURCE_DIR}/src/app/web_main.cpp ${PROJECT_SOURCE_DIR}/src/app/replays.cpp
  ${PROJECT_SOURCE_DIR}/src/app/data_folder.cpp)

add_executable(mirendal_web ${MIR_WEB_PLATFORM} ${MIR_WEB_GAME} ${MIR_WEB_APP})
if(NOT MIR_WEB_OUTPUT)
  set(MIR_WEB_OUTPUT ${PROJECT_BINARY_DIR}/page)
endif()
set_target_properties(mirendal_web PROPERTIES OUTPUT_NAME mirendal SUFFIX ".js"
  RUNTIME_OUTPUT_DIRECTORY ${MIR_WEB_OUTPUT})
target_include_directories(mirendal_web PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_compile_options(mirendal_web PRIVATE ${MIR_WEB_WARNINGS})
# The content is preloaded at /mirendal/data, the font where the desktop finds it.
include(cmake/MirVersion.cmake)
target_compile_definitions(mirendal_web PRIVATE MIR_SOURCE_DIR="/mirendal" MIR_VERSION="${MIR_VERSION}")
target_link_libraries(mirendal_web PRIVATE web_sdl2_image web_png web_sdl2_mixer web_sdl2_ttf
  web_freetype web_sdl2 web_box2d web_z)

set(MIR_WEB_FONT /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
set(W ${PROJECT_SOURCE_DIR}/web)
target_link_options(mirendal_web PRIVATE
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB -sTOTAL_STACK=1MB -sFETCH=1 -lidbfs.js
  -sEXPORTED_RUNTIME_METHODS=[FS,UTF8ToString] -sEXPORTED_FUNCTIONS=[_main,_malloc,_free,_mirendal_page_state] -sMINIFY_HTML=0
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${W}/library_funcs.json
  "SHELL:--pre-js ${W}/pre.js"
  "SHELL:--preload-file ${PROJECT_SOURCE_DIR}/data@/mirendal/data"
  "SHELL:--preload-file ${MIR_WEB_FONT}@${MIR_WEB_FONT}"
  "$<$<CONFIG:Release>:-O3>")
set_property(TARGET mirendal_web APPEND PROPERTY LINK_DEPENDS ${W}/pre.js ${W}/library_funcs.json)

# The page: the shell around the canvas, next to the program as index.html (copied again
# whenever it changes).
configure_file(${W}/index.html ${MIR_WEB_OUTPUT}/index.html COPYONLY)

# The browser build's half of the float check, run by node on the real file system.
add_executable(float_chars_check ${PROJECT_SOURCE_DIR}/tests/web/float_chars_check.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/portable/float_chars.cpp)
target_include_directories(float_chars_check PRIVATE ${PROJECT_SOURCE_DIR}/src
  ${PROJECT_SOURCE_DIR}/tests)
target_compile_options(float_chars_check PRIVATE ${MIR_WEB_WARNINGS})
# One file (the wasm inside the .js): node 20 would fetch a separate .wasm by URL and fail.
target_link_options(float_chars_check PRIVATE -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 -sSINGLE_FILE=1)
