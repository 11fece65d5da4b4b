// HttpClient in the browser build: the browser's fetch instead of libcurl on a worker thread
// (the page has no threads). Requests start at once and their answers arrive on the main
// thread between frames; retries wait with a timer instead of a sleeping thread. The same
// timeouts, retries of idempotent requests on 429/5xx/no answer, size limit and cancellation.
// The desktop build uses http_client.cpp.

#if defined(__EMSCRIPTEN__)

#include <emscripten.h>
#include <emscripten/fetch.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include "platform/clients/http_client.h"

namespace mir {

namespace {

bool retryableStatus(long status) {
  return status == 429 || (status >= 500 && status <= 599);
}

}  // namespace

// What the client's requests share with their callbacks: whether the client is still there,
// and the generation cancelAll bumps.
struct FetchState {
  bool alive = true;
  std::uint64_t generation = 0;
  int inFlight = 0;
};

namespace {

struct FetchJob {
  std::shared_ptr<FetchState> state;
  std::uint64_t generation = 0;
  HttpClientOptions options;
  HttpRequest request;
  Promise<HttpResponse> promise;
  std::string address;
  int attempt = 1;
  int attempts = 1;
  long backoffMs = 0;
  // The header texts the fetch reads: name, value, ..., null.
  std::vector<std::string> headerTexts;
  std::vector<const char*> headerPointers;
};

bool cancelled(const FetchJob& job) {
  return !job.state->alive || job.state->generation != job.generation;
}

void start(FetchJob* job);

void finish(FetchJob* job) {
  --job->state->inFlight;
  delete job;
}

void retryLater(void* arg) {
  auto* job = static_cast<FetchJob*>(arg);
  if (cancelled(*job)) {
    job->promise.cancel();
    return finish(job);
  }
  ++job->attempt;
  job->backoffMs *= 2;
  start(job);
}

// Another attempt after the backoff, or the fault when none is left.
void failedAttempt(FetchJob* job, const std::string& why) {
  if (job->attempt < job->attempts) {
    emscripten_async_call(retryLater, job, static_cast<int>(job->backoffMs));
    return;
  }
  job->promise.fault("transport: " + why);
  finish(job);
}

std::vector<std::pair<std::string, std::string>> responseHeaders(emscripten_fetch_t* fetch) {
  std::vector<std::pair<std::string, std::string>> out;
  const std::size_t length = emscripten_fetch_get_response_headers_length(fetch);
  std::string text(length + 1, '\0');
  emscripten_fetch_get_response_headers(fetch, text.data(), text.size());
  std::size_t at = 0;
  while (at < length && out.size() < 100) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos || end > length) end = length;
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const auto trimmed = [](std::string t) {
      const std::size_t first = t.find_first_not_of(" \t\r\n");
      const std::size_t last = t.find_last_not_of(" \t\r\n");
      return first == std::string::npos ? std::string() : t.substr(first, last - first + 1);
    };
    std::string name = trimmed(line.substr(0, colon));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    out.emplace_back(name, trimmed(line.substr(colon + 1)));
  }
  return out;
}

long retryAfterSeconds(const HttpResponse& response) {
  const std::string value = response.header("retry-after");
  long seconds = 0;
  bool digits = false;
  for (const char c : value) {
    if (c < '0' || c > '9') break;
    digits = true;
    seconds = std::min(seconds * 10 + (c - '0'), 86400L * 365);
  }
  return digits ? seconds : -1;
}

void answered(emscripten_fetch_t* fetch) {
  auto* job = static_cast<FetchJob*>(fetch->userData);
  const long status = fetch->status;
  if (cancelled(*job)) {
    emscripten_fetch_close(fetch);
    job->promise.cancel();
    return finish(job);
  }
  if (status == 0) {  // no answer: refused, timed out, or the page's origin not allowed
    emscripten_fetch_close(fetch);
    return failedAttempt(job, "no answer from " + job->address);
  }
  if (static_cast<std::size_t>(fetch->numBytes) > job->options.maxResponseBytes) {
    emscripten_fetch_close(fetch);
    job->promise.fault("transport: the answer is longer than " +
                       std::to_string(job->options.maxResponseBytes) + " bytes");
    return finish(job);
  }
  HttpResponse response;
  response.status = status;
  response.body.assign(fetch->data, static_cast<std::size_t>(fetch->numBytes));
  response.headers = responseHeaders(fetch);
  response.retryAfterSeconds = retryAfterSeconds(response);
  emscripten_fetch_close(fetch);
  if (retryableStatus(status) && job->attempt < job->attempts)
    return failedAttempt(job, "HTTP " + std::to_string(status));
  job->promise.complete(std::move(response));
  finish(job);
}

void start(FetchJob* job) {
  emscripten_fetch_attr_t attr;
  emscripten_fetch_attr_init(&attr);
  std::strncpy(attr.requestMethod, job->request.method.c_str(), sizeof attr.requestMethod - 1);
  attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
  attr.timeoutMSecs = static_cast<unsigned long>(job->options.requestTimeout.count());
  attr.onsuccess = answered;
  attr.onerror = answered;  // an HTTP error status is an answer too
  attr.userData = job;
  attr.requestHeaders = job->headerPointers.data();
  if (job->request.method != "GET") {
    attr.requestData = job->request.body.data();
    attr.requestDataSize = job->request.body.size();
  }
  emscripten_fetch(&attr, job->address.c_str());
}

}  // namespace

HttpClient::HttpClient(HttpClientOptions options)
    : options_(std::move(options)), fetch_(std::make_shared<FetchState>()) {}

// Answers still on their way find the client gone and only cancel their tasks.
HttpClient::~HttpClient() {
  fetch_->alive = false;
}

Task<HttpResponse> HttpClient::send(HttpRequest request) {
  Promise<HttpResponse> promise;
  Task<HttpResponse> task = promise.task();
  auto* job = new FetchJob;
  job->state = fetch_;
  job->generation = job->state->generation;
  job->options = options_;
  job->address = options_.baseAddress;
  while (!job->address.empty() && job->address.back() == '/') job->address.pop_back();
  if (request.path.empty() || request.path.front() != '/') job->address += '/';
  job->address += request.path;
  job->attempts = request.idempotent ? std::max(1, options_.maxAttempts) : 1;
  job->backoffMs = static_cast<long>(options_.firstBackoff.count());
  for (const auto& [name, value] : request.headers) {
    job->headerTexts.push_back(name);
    job->headerTexts.push_back(value);
  }
  for (const std::string& text : job->headerTexts) job->headerPointers.push_back(text.c_str());
  job->headerPointers.push_back(nullptr);
  job->request = std::move(request);
  job->promise = promise;
  ++job->state->inFlight;
  start(job);
  return task;
}

void HttpClient::cancelAll() {
  ++fetch_->generation;
}

bool HttpClient::idle() const {
  return fetch_->inFlight == 0;
}

bool HttpClient::stopping() const {
  return !fetch_->alive;
}

}  // namespace mir

#endif
