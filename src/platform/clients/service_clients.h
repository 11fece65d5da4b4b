#pragma once
// The online-service clients of one run, chosen by the services setting.

#include <chrono>
#include <filesystem>
#include <memory>

#include "platform/clients/ads_client.h"
#include "platform/clients/analytics_client.h"
#include "platform/clients/auth_client.h"
#include "platform/clients/cloud_database.h"
#include "platform/clients/event_queue.h"
#include "platform/clients/game_services_client.h"
#include "platform/clients/http_client.h"
#include "platform/clients/push_client.h"
#include "platform/clients/remote_config_client.h"
#include "platform/clients/server_account.h"
#include "platform/clients/services_setting.h"

namespace mir {

class Engine;
class MainThreadQueue;

/// Every client the game's service components use, one of each kind. With "local" they are
/// the in-process stand-ins (inline delivery, so a headless run stays deterministic) and the
/// analytics events wait in the queue file; with a server address they talk to that server
/// over one `HttpClient`. Installed on the engine as a service: components reach it through
/// `ServiceClients::of(engine)`, which installs a local set when the run installed none (tests
/// install their own stand-ins first).
struct ServiceClients {
  /// The analytics queue file in the data folder.
  static constexpr const char* kAnalyticsQueueFile = "analytics_queue.jsonl";
  /// The mark of a player who signed out of the server account, in the data folder.
  static constexpr const char* kSignedOutFile = "server_signed_out";
  /// Where the push messages of the server were read up to, in the data folder.
  static constexpr const char* kPushCursorFile = "push_cursor";
  /// The player's credentials on the server, in the data folder.
  static constexpr const char* kAccountFile = "server_account.json";
  /// The most events the analytics queue keeps while offline.
  static constexpr std::size_t kAnalyticsQueueCapacity = 5000;

  /// The setting this set was made from.
  ServicesSetting setting;
  /// The server connection; null in a local run.
  std::shared_ptr<HttpClient> http;
  /// The player's account on the server (every player call carries its token); null in a
  /// local run.
  std::shared_ptr<ServerAccount> account;
  /// The waiting analytics events (in the data folder; in memory when there is none).
  std::shared_ptr<EventQueue> analyticsQueue;

  std::unique_ptr<RemoteConfigClient> remoteConfig;
  std::unique_ptr<AnalyticsClient> analytics;
  std::unique_ptr<AdsClient> ads;
  /// The rewarded-video stand-in when `ads` is one (the desktop always uses it), else null.
  LocalAds* localAds = nullptr;
  /// The game-services account (sign-in, cloud saved game, achievements) and the
  /// authentication client linked to it.
  std::unique_ptr<GameServicesClient> gameServices;
  std::unique_ptr<AuthClient> auth;
  /// Push messages, and the deep links handed to the game.
  std::unique_ptr<PushClient> push;
  std::unique_ptr<DeepLinkClient> deepLinks;
  /// The cloud database of the problem reports.
  std::unique_ptr<CloudDatabase> database;

  ServiceClients() = default;
  ServiceClients(const ServiceClients&) = delete;
  ServiceClients& operator=(const ServiceClients&) = delete;
  /// Stops the server connection first (its pending requests are cancelled) so no answer
  /// arrives at a client that is gone.
  ~ServiceClients();

  /// The set a run with `setting` uses; `dataFolder` holds the analytics queue ("" keeps it
  /// in memory).
  [[nodiscard]] static std::unique_ptr<ServiceClients> make(
      const ServicesSetting& setting, const std::filesystem::path& dataFolder);
  /// The engine's set: the installed one, else a new local set (with the engine's data folder).
  static ServiceClients& of(Engine& engine);
  /// Installs `clients` on `engine` (before the first scene starts).
  static ServiceClients& install(Engine& engine, std::unique_ptr<ServiceClients> clients);

  /// The longest a quitting game waits for the server to answer what it was sent.
  static constexpr std::chrono::milliseconds kQuitSettleBudget{5000};
  /// Lets the server connection finish its work: runs the main-thread queue (where the
  /// components' continuations arrive, and may send the next request of a chain) until the
  /// connection is idle and the queue empty, or `budget` has passed. True when it settled. A
  /// local set has nothing in flight and returns at once, running nothing.
  bool settle(MainThreadQueue& mainQueue, std::chrono::milliseconds budget);
  /// Makes `engine`'s quit settle the server connection before and after the quit step, so
  /// the quit's cloud write is not dropped as busy and is sent before the clients stop.
  static void settleOnQuit(Engine& engine);
};

}  // namespace mir
