#pragma once
// The operator's console: static pages (HTML, CSS, JavaScript modules) built into the program
// and served under /console/. The pages call the admin API with the admin token the operator
// signs in with; the server keeps no session, sets no cookie, and sends every file with a
// Content-Security-Policy that allows only the console's own scripts and styles.

#include <span>
#include <string>
#include <string_view>

#include "server/api.h"

namespace mir::server {

/// One file of the console as built into the program.
struct ConsoleFile {
  std::string_view path;  ///< relative to /console/, as in "app.js"
  std::string_view contentType;
  std::string_view bytes;
};

/// The console's files, generated at build time from src/server/console_files.
std::span<const ConsoleFile> consoleFiles();

class Console {
 public:
  /// `configSchema`: the JSON served as /console/config-schema.json, the configuration keys the
  /// game reads with their types, defaults and accepted ranges.
  /// `version`: the program's version, served in /console/about.json.
  Console(std::string configSchema, std::string version);

  /// True for "/console" and every path under "/console/".
  [[nodiscard]] static bool owns(const std::string& path);
  [[nodiscard]] Response serve(const Request& request) const;

 private:
  std::string configSchema_;
  std::string about_;
};

/// The headers every console file is sent with.
inline constexpr std::string_view kConsolePolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

}  // namespace mir::server
