#pragma once
// A small world for the online-service components: an engine with its own data folder, the
// persistence manager and the game manager, and the in-process stand-ins of every client,
// all answering by one delivery policy.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/clients/ads_client.h"
#include "platform/clients/analytics_client.h"
#include "platform/clients/local_auth.h"
#include "platform/clients/local_database.h"
#include "platform/clients/local_game_services.h"
#include "platform/clients/local_push.h"
#include "platform/clients/remote_config_client.h"
#include "platform/clients/service_clients.h"
#include "platform/engine/engine.h"
#include "progress/game_manager.h"
#include "progress/save_data.h"
#include "services/analytics/data_analysis.h"
#include "services/game_services/g_services.h"
#include "services/game_services/g_services_controller.h"
#include "support/game_instances.h"

namespace services_test {

/// Counts the analytics events the service components record.
class CountingAnalytics : public dataAnalysis {
  MIR_COMPONENT(CountingAnalytics)
 public:
  void onCreate() override { instance = this; }
  void setSharedGame() override { ++sharedGame; }
  void setSubmit_Report() override { ++submittedReports; }
  int sharedGame = 0;
  int submittedReports = 0;
};

inline const char* policyName(mir::Delivery d) {
  switch (d) {
    case mir::Delivery::Inline:
      return "Inline";
    case mir::Delivery::WorkerThread:
      return "WorkerThread";
    case mir::Delivery::Manual:
      return "Manual";
  }
  return "?";
}

/// Names the instances of a policy test after their policy.
inline std::string policyParamName(const ::testing::TestParamInfo<mir::Delivery>& param) {
  return policyName(param.param);
}

/// The three delivery policies, for INSTANTIATE_TEST_SUITE_P.
inline auto allPolicies() {
  return ::testing::Values(mir::Delivery::Inline, mir::Delivery::WorkerThread,
                           mir::Delivery::Manual);
}

/// The engine, the record's managers and the stand-ins. The stand-ins are the run's client
/// set, an engine service, so they end with the engine, after every component.
class ServicesWorld {
 public:
  explicit ServicesWorld(mir::Delivery policy) : policy_(policy) {
    test::resetGameInstances();
    folder = test::makeTempFolder("mirendal-services");
    engine = test::makeQuietEngine(folder);
    auto clients = mir::ServiceClients::make(mir::ServicesSetting{}, folder);
    remoteConfig = &put<mir::LocalRemoteConfig>(clients->remoteConfig);
    analytics = &put<mir::LocalAnalytics>(clients->analytics);
    ads = &put<mir::LocalAds>(clients->ads);
    clients->localAds = ads;
    games = &put<mir::LocalGameServices>(clients->gameServices);
    auth = &put<mir::LocalAuth>(clients->auth);
    push = &put<mir::LocalPush>(clients->push);
    links = &put<mir::LocalDeepLinks>(clients->deepLinks);
    database = &put<mir::LocalDatabase>(clients->database);
    mir::ServiceClients::install(*engine, std::move(clients));
  }
  ~ServicesWorld() {
    // Answers still travelling on a worker thread land before the objects go.
    idle();
    engine.reset();
    test::resetGameInstances();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  ServicesWorld(const ServicesWorld&) = delete;
  ServicesWorld& operator=(const ServicesWorld&) = delete;

  [[nodiscard]] mir::Delivery policy() const noexcept { return policy_; }

  /// saveData and GameManager on surviving objects, as in the first scene.
  void addRecordManagers() {
    engine->createObject("saveData").add<saveData>();
    engine->createObject("GameManager").add<GameManager>();
  }
  [[nodiscard]] PlayerData& record() const { return saveData::Instance->mData; }

  /// One frame of 1/60 s (start steps, then the main-thread queue).
  void frame() { engine->frame(1.0 / 60.0); }

  /// Lets every stand-in's answers arrive (manual ones are delivered now, worker ones are
  /// waited for), without running a frame.
  void idle() {
    for (mir::Deliverer* d : deliverers()) {
      d->deliverPending();
      d->waitIdle();
    }
  }
  /// Lets the answers arrive, then runs a frame, whose end drains the main-thread queue; twice,
  /// for work the first drain started.
  void settleWithFrames() {
    for (int i = 0; i < 2; ++i) {
      idle();
      frame();
    }
  }
  /// Delivers every answer the stand-ins hold or are working on and runs what it posts to the
  /// main thread, round after round, until nothing more happens (no frame runs).
  void settle() {
    for (int round = 0; round < 200; ++round) {
      std::size_t ran = 0;
      for (mir::Deliverer* d : deliverers()) {
        d->waitIdle();
        ran += d->deliverPending();
        d->waitIdle();
      }
      ran += engine->mainQueue().drain();
      std::size_t waiting = engine->mainQueue().pending();
      for (mir::Deliverer* d : deliverers()) waiting += d->pending();
      if (ran == 0 && waiting == 0) return;
    }
    ADD_FAILURE() << "the services did not settle";
  }

  // ---- the log ---------------------------------------------------------------------------
  [[nodiscard]] std::vector<std::string> lines() const { return engine->log().captured(); }
  /// How often `line` was logged.
  [[nodiscard]] std::size_t logged(std::string_view line) const {
    return engine->log().count(line);
  }
  /// True when `expected` appear in the log in this order (other lines may come between).
  [[nodiscard]] bool loggedInOrder(const std::vector<std::string>& expected) const {
    const std::vector<std::string> all = lines();
    auto at = all.begin();
    for (const std::string& line : expected) {
      at = std::find(at, all.end(), line);
      if (at == all.end()) return false;
      ++at;
    }
    return true;
  }
  /// The captured log lines from the first line equal to `from` on (all when not found).
  [[nodiscard]] std::vector<std::string> logFrom(const std::string& from) const {
    std::vector<std::string> all = lines();
    for (std::size_t i = 0; i < all.size(); ++i)
      if (all[i] == from) return {all.begin() + static_cast<std::ptrdiff_t>(i), all.end()};
    return all;
  }
  /// The captured lines that are among `wanted`, in order.
  [[nodiscard]] std::vector<std::string> linesAmong(const std::vector<std::string>& wanted) const {
    std::vector<std::string> out;
    for (const std::string& line : lines())
      for (const std::string& w : wanted)
        if (line == w) out.push_back(line);
    return out;
  }
  void clearLog() { engine->log().clearCaptured(); }

  std::filesystem::path folder;
  std::unique_ptr<mir::Engine> engine;
  mir::LocalRemoteConfig* remoteConfig = nullptr;
  mir::LocalAnalytics* analytics = nullptr;
  mir::LocalAds* ads = nullptr;
  mir::LocalGameServices* games = nullptr;
  mir::LocalAuth* auth = nullptr;
  mir::LocalPush* push = nullptr;
  mir::LocalDeepLinks* links = nullptr;
  mir::LocalDatabase* database = nullptr;

 private:
  /// A new stand-in on this world's delivery policy, put into `slot`.
  template <class StandIn, class Interface>
  StandIn& put(std::unique_ptr<Interface>& slot) {
    auto standIn = std::make_unique<StandIn>(policy_);
    StandIn& ref = *standIn;
    slot = std::move(standIn);
    return ref;
  }
  std::vector<mir::Deliverer*> deliverers() const {
    return {&remoteConfig->script().deliverer(),
            &analytics->script().deliverer(),
            &ads->script().deliverer(),
            &games->deliverer(),
            &auth->deliverer(),
            &push->deliverer(),
            &links->deliverer(),
            &database->deliverer()};
  }

  mir::Delivery policy_;
};

/// Tests that run once for every delivery policy.
class EveryDelivery : public ::testing::TestWithParam<mir::Delivery> {};

/// A test run once per delivery policy, with its world.
class PolicyTest : public ::testing::TestWithParam<mir::Delivery> {
 protected:
  ServicesWorld world{GetParam()};
};

#define SERVICES_FOR_EVERY_DELIVERY(Suite)                                                       \
  INSTANTIATE_TEST_SUITE_P(Policies, Suite,                                                      \
                           ::testing::Values(mir::Delivery::Inline, mir::Delivery::WorkerThread, \
                                             mir::Delivery::Manual),                             \
                           [](const ::testing::TestParamInfo<mir::Delivery>& policy) {           \
                             return std::string(::services_test::policyName(policy.param));      \
                           })

}  // namespace services_test
