/*
 * Answers requests for the operator's console from memory: the files built into the program plus
 * two JSON documents fixed at construction. The caller is expected to ask owns() first and pass
 * only matching requests to serve(), which relies on that prefix when it cuts out the file name.
 * Every answer, errors and the redirect included, goes through one helper and so carries the same
 * protective headers.
 */
#include "server/console.h"

#include <utility>

#include <nlohmann/json.hpp>

namespace mir::server {

namespace {

Response fileResponse(int status, std::string_view type, std::string body) {
  Response r;
  r.status = status;
  r.contentType = std::string(type);
  r.body = std::move(body);
  r.headers = {{"X-Content-Type-Options", "nosniff"},
               {"Content-Security-Policy", std::string(kConsolePolicy)},
               {"Referrer-Policy", "no-referrer"},
               {"X-Frame-Options", "DENY"},
               {"Cache-Control", "no-cache"}};
  return r;
}

}  // namespace

Console::Console(std::string configSchema, std::string version)
    : configSchema_(std::move(configSchema)),
      about_(nlohmann::json{{"version", std::move(version)}}.dump()) {}

bool Console::owns(const std::string& path) {
  // The slash in the prefix matters: "/console/app.js" matches, "/consoles" does not.
  return path == "/console" || path.rfind("/console/", 0) == 0;
}

Response Console::serve(const Request& request) const {
  const std::string path = targetPath(request.target);
  if (request.method != "GET") {
    Response r = fileResponse(405, "text/plain; charset=utf-8", "method not allowed\n");
    r.headers.emplace_back("Allow", "GET");
    return r;
  }
  // Browsers resolve relative links against the last slash, so the pages must be loaded from
  // "/console/" for "app.js" to mean "/console/app.js".
  if (path == "/console") {
    Response r = fileResponse(301, "text/plain; charset=utf-8", "moved to /console/\n");
    r.headers.emplace_back("Location", "/console/");
    return r;
  }
  // "/console/" is 9 characters, so "/console/app.js" leaves "app.js" and "/console/" leaves an
  // empty name.
  std::string name = path.substr(9);
  if (name.empty()) name = "index.html";
  if (name == "config-schema.json") return fileResponse(200, "application/json", configSchema_);
  if (name == "about.json") return fileResponse(200, "application/json", about_);
  for (const auto& f : consoleFiles())
    if (f.path == name) return fileResponse(200, f.contentType, std::string(f.bytes));
  return fileResponse(404, "text/plain; charset=utf-8", "not found\n");
}

}  // namespace mir::server
