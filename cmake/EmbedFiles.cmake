# Writes OUT, a C++ file that holds every file of DIR as bytes, for mir::server::consoleFiles().
# Run as: cmake -DDIR=... -DOUT=... -P EmbedFiles.cmake
file(GLOB files RELATIVE ${DIR} ${DIR}/*)
list(SORT files)
set(arrays "")
set(table "")
set(index 0)
foreach(name IN LISTS files)
  file(READ ${DIR}/${name} hex HEX)
  string(LENGTH "${hex}" hexLength)
  math(EXPR size "${hexLength} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  get_filename_component(ext ${name} LAST_EXT)
  set(type "application/octet-stream")
  if(ext STREQUAL ".html")
    set(type "text/html; charset=utf-8")
  elseif(ext STREQUAL ".css")
    set(type "text/css; charset=utf-8")
  elseif(ext STREQUAL ".js")
    set(type "text/javascript; charset=utf-8")
  elseif(ext STREQUAL ".svg")
    set(type "image/svg+xml")
  elseif(ext STREQUAL ".png")
    set(type "image/png")
  endif()
  string(APPEND arrays "const char file${index}[] = {${bytes}'\\0'};\n")
  string(APPEND table "    {\"${name}\", \"${type}\", {file${index}, ${size}}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${OUT}.tmp "// Generated from ${DIR} by cmake/EmbedFiles.cmake; do not edit.
#include \"server/console.h\"

namespace mir::server {
namespace {
${arrays}
const ConsoleFile kFiles[] = {
${table}};
}  // namespace

std::span<const ConsoleFile> consoleFiles() { return kFiles; }

}  // namespace mir::server
")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
