/*
 * Sends HTTP requests one at a time from a single worker thread and settles a promise for each. A
 * call to send queues a job and returns its task; runWorker takes the oldest job, and perform
 * carries it through the address check, the attempts and the waits between them. One mutex guards
 * the queue, the flags and a generation counter. Cancelling raises that counter, and perform
 * compares it with the value noted at its start: before an attempt, during a transfer through the
 * progress callback, and after it.
 */
#include "platform/clients/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <mutex>

namespace mir {

namespace {

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// State of one attempt, shared with the curl callbacks through their user pointer. Each attempt
// gets a new one, so a retry never appends to the body of a failed answer.
struct Transfer {
  std::string body;
  std::size_t limit = 0;
  bool tooLong = false;
  long retryAfter = -1;
  std::vector<std::pair<std::string, std::string>> headers;
  const std::function<bool()>* abort = nullptr;
};

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  // Checked before appending, so the body never grows past the limit: with a limit of 10 and 8
  // bytes held, 2 more fit and 3 end the transfer.
  if (t->body.size() + bytes > t->limit) {
    t->tooLong = true;
    return 0;  // Ends the transfer with a write error.
  }
  t->body.append(data, bytes);
  return bytes;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  std::string line(data, bytes);
  std::string lower = line;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower.rfind("http/", 0) == 0) {
    t->headers.clear();  // a new answer begins (after an interim one such as 100 Continue)
  } else if (const std::size_t colon = lower.find(':'); colon != std::string::npos) {
    const auto trimmed = [](std::string text) {
      const std::size_t first = text.find_first_not_of(" \t\r\n");
      const std::size_t last = text.find_last_not_of(" \t\r\n");
      return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    };
    // Bounds what a server can make the client store; headers past the hundredth are left out,
    // though Retry-After is still read below.
    if (t->headers.size() < 100)
      t->headers.emplace_back(trimmed(lower.substr(0, colon)), trimmed(line.substr(colon + 1)));
  }
  const std::string name = "retry-after:";
  if (lower.rfind(name, 0) == 0) {
    long seconds = 0;
    bool digits = false;
    for (std::size_t i = name.size(); i < line.size(); ++i) {
      const char c = line[i];
      if (c >= '0' && c <= '9') {
        digits = true;
        // Capped at one year of seconds on every digit, so a long run of digits cannot overflow:
        // the largest step is 31536000 * 10 + 9.
        seconds = std::min(seconds * 10 + (c - '0'), 86400L * 365);
      } else if (digits) {
        break;
      }
    }
    if (digits) t->retryAfter = seconds;
  }
  return bytes;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  return (*t->abort)() ? 1 : 0;  // Non-zero aborts the transfer.
}

bool retryableStatus(long status) {
  return status == 429 || (status >= 500 && status <= 599);
}

}  // namespace

bool HttpClient::plainHttpOffMachine(const std::string& address) {
  const std::string scheme = "http://";
  if (address.compare(0, scheme.size(), scheme) != 0) return false;
  std::string host = address.substr(scheme.size());
  host = host.substr(0, host.find_first_of("/?#"));
  // Anything before the last '@' is user information, not the host: "localhost@other" must be
  // judged as "other".
  if (const std::size_t at = host.rfind('@'); at != std::string::npos) host = host.substr(at + 1);
  if (!host.empty() && host.front() == '[') {
    // An IPv6 host sits in brackets and has colons of its own, so "[::1]:8080" is cut at the
    // bracket and gives "::1".
    host = host.substr(1, host.find(']') - 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (host == "localhost" || host == "::1") return false;
  // 127.0.0.0/8 written as four decimal numbers.
  unsigned a = 0, b = 0, c = 0, d = 0;
  char rest = 0;
  if (std::sscanf(host.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &rest) == 4 && a == 127 &&
      b < 256 && c < 256 && d < 256)
    return false;
  return true;
}

HttpClient::HttpClient(HttpClientOptions options) : options_(std::move(options)) {
  initCurlOnce();
  worker_ = std::thread([this] { runWorker(); });
}

HttpClient::~HttpClient() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    ++generation_;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
  // The worker has been joined, so the queue can be walked without the lock.
  for (Job& job : queue_) job.promise.cancel();
  queue_.clear();
}

Task<HttpResponse> HttpClient::send(HttpRequest request) {
  Promise<HttpResponse> promise;
  Task<HttpResponse> task = promise.task();
  {
    std::lock_guard lock(mutex_);
    if (stopping_) {
      promise.cancel();
      return task;
    }
    queue_.push_back({std::move(request), promise});
  }
  wake_.notify_all();
  return task;
}

void HttpClient::cancelAll() {
  std::deque<Job> dropped;
  {
    std::lock_guard lock(mutex_);
    // Jobs are taken out under the lock but cancelled after it is released, so code that a
    // cancellation sets off can call back into this client without deadlock.
    dropped.swap(queue_);
    ++generation_;
  }
  wake_.notify_all();
  for (Job& job : dropped) job.promise.cancel();
}

bool HttpClient::idle() const {
  std::lock_guard lock(mutex_);
  return queue_.empty() && !working_;
}

bool HttpClient::stopping() const {
  std::lock_guard lock(mutex_);
  return stopping_;
}

bool HttpClient::waitBackoff(std::chrono::milliseconds delay) {
  std::unique_lock lock(mutex_);
  const std::uint64_t generation = generation_;
  // Sleeps for the delay but wakes early on shutdown or cancellation; the predicate keeps the
  // wake-up sent for a newly queued job from cutting the wait short.
  wake_.wait_for(lock, delay, [&] { return stopping_ || generation_ != generation; });
  return !stopping_ && generation_ == generation;
}

void HttpClient::runWorker() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;  // The destructor cancels what is left.
      job = std::move(queue_.front());
      queue_.pop_front();
      // Set under the same lock as the pop, so idle never sees an empty queue with the job not yet
      // counted as work.
      working_ = true;
    }
    perform(job);
    std::lock_guard lock(mutex_);
    working_ = false;
  }
}

void HttpClient::perform(Job& job) {
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    generation = generation_;
  }
  const std::function<bool()> abort = [this, generation] {
    std::lock_guard lock(mutex_);
    return stopping_ || generation_ != generation;
  };

  std::string address = options_.baseAddress;
  while (!address.empty() && address.back() == '/') address.pop_back();
  if (job.request.path.empty() || job.request.path.front() != '/') address += '/';
  address += job.request.path;

  if (!options_.allowPlainHttp && plainHttpOffMachine(address)) {
    job.promise.fault(
        "transport: plain http to another machine is refused (its tokens and saved games "
        "would cross the network readable); use https, or allow it with "
        "\"allow_plain_http\" in the services settings");
    return;
  }
  // A request that is not idempotent is sent once, because the server may have acted on it even if
  // the answer was lost. A maxAttempts of 0 or less still gives one attempt.
  const int attempts = job.request.idempotent ? std::max(1, options_.maxAttempts) : 1;
  std::chrono::milliseconds backoff = options_.firstBackoff;
  std::string lastError;
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    if (abort()) {
      job.promise.cancel();
      return;
    }
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
      job.promise.fault("transport: cannot start a transfer");
      return;
    }
    Transfer transfer;
    transfer.limit = options_.maxResponseBytes;
    transfer.abort = &abort;
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : job.request.headers)
      headers = curl_slist_append(headers, (name + ": " + value).c_str());
    char errorText[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options_.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, options_.caFile.c_str());
    // Keeps curl from using signals for timeouts, which is unsuitable in a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A redirect could lead to an address that the plain-HTTP check above never saw, so a 3xx
    // answer goes back to the caller as it is.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(options_.connectTimeout.count()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.requestTimeout.count()));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    if (headers != nullptr) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (job.request.method == "GET") {
      curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else {
      curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, job.request.method.c_str());
      // Curl keeps this pointer without copying, so the job's body must stay unchanged until the
      // transfer ends. The explicit size lets the body contain zero bytes.
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, job.request.body.data());
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(job.request.body.size()));
    }

    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);

    // Asked again after the transfer, so an answer that arrived just as the request was cancelled
    // is dropped, not delivered.
    if (code == CURLE_ABORTED_BY_CALLBACK || abort()) {
      job.promise.cancel();
      return;
    }
    if (code == CURLE_OK) {
      // The last attempt completes with whatever status came: three attempts that all get 503 end
      // in a response with status 503, not a fault.
      if (!retryableStatus(status) || attempt == attempts) {
        job.promise.complete(HttpResponse{status, std::move(transfer.body), transfer.retryAfter,
                                          std::move(transfer.headers)});
        return;
      }
      lastError = "HTTP " + std::to_string(status);
    } else if (transfer.tooLong) {
      // Not retried, even when attempts remain.
      job.promise.fault("transport: the answer is longer than " +
                        std::to_string(options_.maxResponseBytes) + " bytes");
      return;
    } else {
      lastError = errorText[0] != '\0' ? std::string(errorText) : curl_easy_strerror(code);
    }
    if (attempt < attempts) {
      if (!waitBackoff(backoff)) {
        job.promise.cancel();
        return;
      }
      // With a first backoff of 200 ms and four attempts, the waits are 200, 400 and 800 ms. The
      // server's Retry-After does not change them; it is only passed on in the response.
      backoff *= 2;
    }
  }
  // Reached only when the last attempt failed without an HTTP answer, so lastError holds curl's
  // message.
  job.promise.fault("transport: " + lastError);
}

}  // namespace mir
