/*
 * Obtains an anonymous player id and token from the server and keeps them in memory and, when a
 * path was given, in a file. The constructor loads that file, ensure answers from memory or starts
 * a sign-in that concurrent callers share, and forget drops the pair so that the next ensure signs
 * in again. File text and server answer pass through the same decoding. The state sits behind one
 * mutex in a block that the sign-in continuation holds weakly, so the account may be destroyed
 * while the request runs.
 */
#include "platform/clients/server_account.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/engine/files.h"

namespace mir {

namespace {

bool hexOfLength(const std::string& text, std::size_t length) {
  if (text.size() != length) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Writes `out` only after every check has passed, so a failed decode leaves it as it was.
bool decode(const std::string& text, ServerCredentials& out) {
  const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_object()) return false;
  auto id = json.find("player_id");
  auto token = json.find("token");
  if (id == json.end() || token == json.end() || !id->is_string() || !token->is_string())
    return false;
  ServerCredentials c{id->get<std::string>(), token->get<std::string>()};
  // Ids and tokens are lower-case hex; anything else is not ours (and must not reach a path).
  if (!hexOfLength(c.playerId, 32) || !hexOfLength(c.token, 64)) return false;
  out = std::move(c);
  return true;
}

}  // namespace

ServerAccount::ServerAccount(std::shared_ptr<HttpClient> http, std::filesystem::path file)
    : http_(std::move(http)), file_(std::move(file)) {
  if (!file_.empty()) state_->credentials = load(file_);
}

std::optional<ServerCredentials> ServerAccount::load(const std::filesystem::path& file) {
  std::string text;
  if (!readFile(file, text)) return std::nullopt;
  ServerCredentials c;
  if (!decode(text, c)) return std::nullopt;
  return c;
}

bool ServerAccount::store(const std::filesystem::path& file, const ServerCredentials& c) {
  std::error_code ec;
  if (file.has_parent_path()) makeOwnerOnlyFolders(file.parent_path(), ec);
  // The temporary file lies beside the target, so the rename stays within one folder and swaps old
  // for new in a single step.
  std::filesystem::path temporary = file;
  temporary += ".tmp";
  const std::string text =
      nlohmann::json{{"player_id", c.playerId}, {"token", c.token}}.dump() + "\n";
  const int fd =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kOwnerOnlyFileMode);
  if (fd < 0) return false;
  ::fchmod(fd, kOwnerOnlyFileMode);  // Also when an older file of another mode was there.
  // A short write counts as a failure, and the data is flushed before the rename gives it the real
  // name.
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                       ::fsync(fd) == 0;
  ::close(fd);
  if (!written) {
    std::filesystem::remove(temporary, ec);
    return false;
  }
  std::filesystem::rename(temporary, file, ec);
  return !ec;
}

std::optional<ServerCredentials> ServerAccount::current() const {
  std::lock_guard lock(state_->mutex);
  return state_->credentials;
}

// The comparison protects a newer account: when token A was already replaced by B, a late 401 for
// A changes nothing.
void ServerAccount::forget(const std::string& staleToken) {
  std::lock_guard lock(state_->mutex);
  if (!state_->credentials || state_->credentials->token != staleToken) return;
  state_->credentials.reset();
  std::error_code ec;
  if (!file_.empty()) std::filesystem::remove(file_, ec);
}

Task<ServerCredentials> ServerAccount::ensure() {
  Promise<ServerCredentials> promise;
  {
    std::lock_guard lock(state_->mutex);
    // Looking for credentials, looking for a running sign-in and registering a new one happen
    // under one lock, so two callers cannot both start one.
    if (state_->credentials) return Task<ServerCredentials>::fromResult(*state_->credentials);
    if (state_->signingIn) return *state_->signingIn;
    state_->signingIn = promise.task();
  }
  if (!http_) {
    {
      // Cleared before the fault, or later calls would keep getting this failed task.
      std::lock_guard lock(state_->mutex);
      state_->signingIn.reset();
    }
    promise.fault("no server");
    return promise.task();
  }
  HttpRequest request;
  request.method = "POST";
  request.path = "/v1/players";
  std::weak_ptr<State> weak = state_;
  const std::filesystem::path file = file_;
  http_->send(request).then([weak, file, promise](const Task<HttpResponse>& answer) mutable {
    ServerCredentials c;
    std::string failure;
    if (answer.isCancelled()) {
      failure = "cancelled";
    } else if (answer.isFaulted()) {
      failure = answer.error();
    } else if (answer.result().status != 201 && answer.result().status != 200) {
      failure = "sign-in answered HTTP " + std::to_string(answer.result().status);
    } else if (!decode(answer.result().body, c)) {
      failure = "bad bytes: the sign-in answer is not an account";
    }
    if (auto state = weak.lock()) {
      std::lock_guard lock(state->mutex);
      // The running task is removed and the credentials are set under the same lock; otherwise a
      // caller in between would find neither and sign in a second time.
      state->signingIn.reset();
      if (failure.empty()) {
        state->credentials = c;
        if (!file.empty()) store(file, c);
      }
    }
    // The promise settles after the lock is released, because a continuation may call current or
    // ensure, which take the same mutex.
    if (failure.empty())
      promise.complete(std::move(c));
    else if (answer.isCancelled())
      promise.cancel();
    else
      promise.fault(failure);
  });
  return promise.task();
}

}  // namespace mir
