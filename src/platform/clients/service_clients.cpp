/*
 * Builds, installs and tears down the set of service clients of a run. make() picks server or
 * in-process clients from the setting, and the server ones share one connection and one account,
 * except that push opens a connection of its own. install() hooks up logging and gives the set to
 * the engine, where of() finds it. At quit, settle() alternates between running main-thread work
 * and checking the connection until both are quiet or time is up.
 */
#include "platform/clients/service_clients.h"

#include <thread>

#include "platform/clients/local_auth.h"
#include "platform/clients/local_database.h"
#include "platform/clients/local_game_services.h"
#include "platform/clients/local_push.h"
#include "platform/clients/server_game_services.h"
#include "platform/clients/server_push.h"
#include "platform/engine/engine.h"
#include "platform/tasks/main_thread_queue.h"

namespace mir {

// The clients go before the account and the connection they were built on. Resetting `push` joins
// its poll thread in a server run, while the account is still there. `localAds` points into `ads`
// and is not valid after that reset.
ServiceClients::~ServiceClients() {
  if (http) http->cancelAll();
  database.reset();
  deepLinks.reset();
  push.reset();
  auth.reset();
  gameServices.reset();
  ads.reset();
  analytics.reset();
  remoteConfig.reset();
  account.reset();
  http.reset();
}

std::unique_ptr<ServiceClients> ServiceClients::make(const ServicesSetting& setting,
                                                     const std::filesystem::path& dataFolder) {
  auto clients = std::make_unique<ServiceClients>();
  clients->setting = setting;
  clients->analyticsQueue = std::make_shared<EventQueue>(
      dataFolder.empty() ? std::filesystem::path{} : dataFolder / kAnalyticsQueueFile,
      kAnalyticsQueueCapacity);
  if (!setting.local) {
    HttpClientOptions options;
    options.baseAddress = setting.serverAddress;
    options.caFile = setting.caFile;
    options.allowPlainHttp = setting.allowPlainHttp;
    // Connection first, then account, then the clients: each is handed to the next by shared
    // pointer, so this order must hold.
    clients->http = std::make_shared<HttpClient>(options);
    clients->account = std::make_shared<ServerAccount>(
        clients->http, dataFolder.empty() ? std::filesystem::path{} : dataFolder / kAccountFile);
    clients->remoteConfig = std::make_unique<HttpRemoteConfig>(clients->http);
  } else {
    clients->remoteConfig = std::make_unique<LocalRemoteConfig>(Delivery::Inline);
  }
  // In a local run both the connection and the account passed here are null.
  clients->analytics =
      std::make_unique<QueuedAnalytics>(clients->analyticsQueue, clients->http, clients->account);
  auto ads = std::make_unique<LocalAds>(Delivery::Inline, setting.ads);
  // The plain pointer is taken before the move; `ads` keeps the ownership.
  clients->localAds = ads.get();
  clients->ads = std::move(ads);
  const auto inData = [&dataFolder](const char* name) {
    return dataFolder.empty() ? std::filesystem::path{} : dataFolder / name;
  };
  if (!setting.local) {
    clients->gameServices = std::make_unique<ServerGameServices>(clients->http, clients->account,
                                                                 inData(kSignedOutFile));
    clients->auth = std::make_unique<ServerAuth>(clients->http, clients->account);
#if defined(__EMSCRIPTEN__)
    // The server's push messages are long-polled on a thread of their own, and a page has
    // none: the browser build gets its messages from the in-process stand-in.
    clients->push = std::make_unique<LocalPush>(Delivery::Inline);
#else
    // Push takes its TLS settings from the shared connection's options, but its long waits run on
    // a separate one.
    clients->push =
        std::make_unique<ServerPush>(setting.serverAddress, clients->account,
                                     inData(kPushCursorFile), 25, clients->http->options());
#endif
    clients->database = std::make_unique<ServerReports>(clients->http, clients->account);
  } else {
    clients->gameServices = makeOfflineGameServices();
    clients->auth = std::make_unique<LocalAuth>(Delivery::Inline);
    clients->push = std::make_unique<LocalPush>(Delivery::Inline);
    clients->database = std::make_unique<LocalDatabase>(Delivery::Inline);
  }
  // Links come from this machine in both cases (mirendal open URL).
  clients->deepLinks = std::make_unique<LocalDeepLinks>(Delivery::Inline);
  return clients;
}

ServiceClients& ServiceClients::of(Engine& engine) {
  if (ServiceClients* installed = engine.service<ServiceClients>()) return *installed;
  return install(engine, make(ServicesSetting{}, engine.dataFolder()));
}

// The queue is drained before the deadline is checked, so even a zero budget runs it once. The
// calling thread blocks for up to the budget, plus whatever the drained work takes.
bool ServiceClients::settle(MainThreadQueue& mainQueue, std::chrono::milliseconds budget) {
  if (!http) return true;
  const auto deadline = std::chrono::steady_clock::now() + budget;
  for (;;) {
    mainQueue.drain();
    // Idle first, then the queue: a request that just ended has posted its continuation.
    if (http->idle() && mainQueue.pending() == 0) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void ServiceClients::settleOnQuit(Engine& engine) {
  // The set is looked up when the game quits, not now, so one installed later is still settled.
  // The engine is held by reference.
  engine.setQuitSettle([&engine] {
    if (ServiceClients* clients = engine.service<ServiceClients>())
      clients->settle(engine.mainQueue(), kQuitSettleBudget);
  });
}

// `clients` must not be null, as it is read before it is handed over.
ServiceClients& ServiceClients::install(Engine& engine, std::unique_ptr<ServiceClients> clients) {
  if (clients->analyticsQueue && !clients->analyticsQueue->fileProblem().empty())
    engine.log().warning("analytics queue: " + clients->analyticsQueue->fileProblem());
  if (auto* queued = dynamic_cast<QueuedAnalytics*>(clients->analytics.get()))
    queued->onDropped([&log = engine.log()](const std::string& line) { log.warning(line); });
  return engine.installService(std::move(clients));
}

}  // namespace mir
