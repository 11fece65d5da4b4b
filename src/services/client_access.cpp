/*
 * Hands out the client objects for the online services, creating an offline one the first time a
 * service is asked for and has none. Apart from the share sheet, the accessors look in the
 * engine's client set and store what they make there, so later calls return the same object and
 * the set owns it. The share sheet is kept as a service of the engine instead.
 */
#include "services/client_access.h"

#include <memory>

#include "platform/clients/local_auth.h"
#include "platform/clients/local_database.h"
#include "platform/clients/local_game_services.h"
#include "platform/clients/local_push.h"
#include "platform/clients/service_clients.h"
#include "platform/engine/engine.h"

namespace services {
namespace {

/// The member of the run's client set, made offline when the set has none (a test's set that
/// brings only the clients it looks at).
template <class Client, class Make>
Client& memberOr(std::unique_ptr<Client>& member, Make make) {
  // A client already in the set is kept; `make` runs only for an empty member.
  if (!member) member = make();
  return *member;
}

}  // namespace

mir::AdsClient& adsClient(mir::Engine& engine) {
  mir::ServiceClients& clients = mir::ServiceClients::of(engine);
  if (!clients.ads) {
    auto ads = std::make_unique<mir::LocalAds>(mir::Delivery::Inline, clients.setting.ads);
    // A plain pointer to the object that `clients.ads` owns, taken before the move empties `ads`.
    clients.localAds = ads.get();
    clients.ads = std::move(ads);
  }
  return *clients.ads;
}

mir::GameServicesClient& gameServicesClient(mir::Engine& engine) {
  return memberOr(mir::ServiceClients::of(engine).gameServices,
                  [] { return mir::makeOfflineGameServices(); });
}

mir::AuthClient& authClient(mir::Engine& engine) {
  return memberOr(mir::ServiceClients::of(engine).auth,
                  [] { return std::make_unique<mir::LocalAuth>(); });
}

mir::PushClient& pushClient(mir::Engine& engine) {
  return memberOr(mir::ServiceClients::of(engine).push,
                  [] { return std::make_unique<mir::LocalPush>(); });
}

mir::DeepLinkClient& deepLinkClient(mir::Engine& engine) {
  return memberOr(mir::ServiceClients::of(engine).deepLinks,
                  [] { return std::make_unique<mir::LocalDeepLinks>(); });
}

mir::CloudDatabase& cloudDatabase(mir::Engine& engine) {
  return memberOr(mir::ServiceClients::of(engine).database,
                  [] { return std::make_unique<mir::LocalDatabase>(); });
}

mir::ShareSheet& shareSheet(mir::Engine& engine) {
  // Installing hands ownership to the engine, so the next call finds this sheet here.
  if (mir::ShareSheet* installed = engine.service<mir::ShareSheet>()) return *installed;
  return engine.installService<mir::ShareSheet>(std::make_unique<mir::ClipboardShareSheet>(engine));
}

}  // namespace services
