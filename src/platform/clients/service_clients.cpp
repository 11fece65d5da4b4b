#include "platform/clients/service_clients.h"

#include "platform/engine/engine.h"

namespace mir {

ServiceClients::~ServiceClients() {
  if (http) http->cancelAll();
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
    clients->http = std::make_shared<HttpClient>(options);
    clients->account = std::make_shared<ServerAccount>(
        clients->http, dataFolder.empty() ? std::filesystem::path{} : dataFolder / kAccountFile);
    clients->remoteConfig = std::make_unique<HttpRemoteConfig>(clients->http);
  } else {
    clients->remoteConfig = std::make_unique<LocalRemoteConfig>(Delivery::Inline);
  }
  clients->analytics =
      std::make_unique<QueuedAnalytics>(clients->analyticsQueue, clients->http, clients->account);
  auto ads = std::make_unique<LocalAds>(Delivery::Inline, setting.ads);
  clients->localAds = ads.get();
  clients->ads = std::move(ads);
  return clients;
}

ServiceClients& ServiceClients::of(Engine& engine) {
  if (ServiceClients* installed = engine.service<ServiceClients>()) return *installed;
  return install(engine, make(ServicesSetting{}, engine.dataFolder()));
}

ServiceClients& ServiceClients::install(Engine& engine, std::unique_ptr<ServiceClients> clients) {
  return engine.installService(std::move(clients));
}

}  // namespace mir
