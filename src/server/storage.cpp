#include "server/storage.h"

#include <nlohmann/json.hpp>

#include "server/postgres_storage.h"
#include "server/sqlite_storage.h"

namespace mir::server {

std::string configObjectText(const std::vector<std::pair<std::string, std::string>>& values) {
  std::string out = "{";
  for (const auto& [key, value] : values)
    out += (out.size() > 1 ? "," : "") + nlohmann::json(key).dump() + ":" + value;
  return out + "}";
}

std::unique_ptr<Storage> openStorage(const std::string& url, int connections,
                                     StorageOptions options) {
  if (url.rfind("sqlite:", 0) == 0) {
    const std::string path = url.substr(7);
    if (path.empty()) throw StorageError("sqlite: needs a file, as in sqlite:server.db");
    return std::make_unique<SqliteStorage>(path, connections, options);
  }
  if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0)
    return std::make_unique<PostgresStorage>(url, connections, options);
  throw StorageError("unknown --db value: use sqlite:PATH or postgresql://...");
}

}  // namespace mir::server
