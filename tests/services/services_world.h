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

#include "platform/clients/local_auth.h"
#include "platform/clients/local_database.h"
#include "platform/clients/local_game_services.h"
#include "platform/clients/local_push.h"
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

/// The engine, the record's managers and the stand-ins. The stand-ins are the run's client
/// set, an engine service, so they end with the engine, after every component.
class ServicesWorld {
 public:
  explicit ServicesWorld(mir::Delivery delivery) : delivery_(delivery) {
    test::resetGameInstances();
    folder_ = test::makeTempFolder("mirendal-services");
    engine_ = test::makeQuietEngine(folder_);
    auto clients = std::make_unique<mir::ServiceClients>();
    games = &put<mir::LocalGameServices>(clients->gameServices);
    auth = &put<mir::LocalAuth>(clients->auth);
    push = &put<mir::LocalPush>(clients->push);
    links = &put<mir::LocalDeepLinks>(clients->deepLinks);
    database = &put<mir::LocalDatabase>(clients->database);
    mir::ServiceClients::install(*engine_, std::move(clients));
  }
  ~ServicesWorld() {
    engine_.reset();
    test::resetGameInstances();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  ServicesWorld(const ServicesWorld&) = delete;
  ServicesWorld& operator=(const ServicesWorld&) = delete;

  [[nodiscard]] mir::Engine& engine() const { return *engine_; }
  [[nodiscard]] mir::Delivery delivery() const { return delivery_; }

  /// saveData and GameManager on surviving objects, as in the first scene.
  void addRecordManagers() {
    engine_->createObject("saveData").add<saveData>();
    engine_->createObject("GameManager").add<GameManager>();
  }
  [[nodiscard]] PlayerData& record() const { return saveData::Instance->mData; }

  /// One frame (start steps, then the main-thread queue).
  void frame() { engine_->frame(1.0 / 60.0); }

  /// Delivers every answer the stand-ins hold or are working on and runs what it posts to the
  /// main thread, round after round, until nothing more happens.
  void settle() {
    for (int round = 0; round < 200; ++round) {
      std::size_t ran = 0;
      for (mir::Deliverer* d : deliverers()) {
        d->waitIdle();
        ran += d->deliverPending();
        d->waitIdle();
      }
      ran += engine_->mainQueue().drain();
      std::size_t waiting = engine_->mainQueue().pending();
      for (mir::Deliverer* d : deliverers()) waiting += d->pending();
      if (ran == 0 && waiting == 0) return;
    }
    ADD_FAILURE() << "the services did not settle";
  }

  // ---- the log ---------------------------------------------------------------------------
  [[nodiscard]] std::vector<std::string> lines() const { return engine_->log().captured(); }
  [[nodiscard]] std::size_t count(const std::string& line) const {
    return engine_->log().count(line);
  }
  [[nodiscard]] bool logged(const std::string& line) const { return count(line) > 0; }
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
  void clearLog() { engine_->log().clearCaptured(); }

  mir::LocalGameServices* games = nullptr;
  mir::LocalAuth* auth = nullptr;
  mir::LocalPush* push = nullptr;
  mir::LocalDeepLinks* links = nullptr;
  mir::LocalDatabase* database = nullptr;

 private:
  /// A new stand-in on this world's delivery policy, put into `slot`.
  template <class StandIn, class Interface>
  StandIn& put(std::unique_ptr<Interface>& slot) {
    auto standIn = std::make_unique<StandIn>(delivery_);
    StandIn& ref = *standIn;
    slot = std::move(standIn);
    return ref;
  }
  std::vector<mir::Deliverer*> deliverers() const {
    return {&games->deliverer(), &auth->deliverer(), &push->deliverer(), &links->deliverer(),
            &database->deliverer()};
  }

  mir::Delivery delivery_;
  std::filesystem::path folder_;
  std::unique_ptr<mir::Engine> engine_;
};

/// Tests that run once for every delivery policy.
class EveryDelivery : public ::testing::TestWithParam<mir::Delivery> {};

#define SERVICES_FOR_EVERY_DELIVERY(Suite)                                                       \
  INSTANTIATE_TEST_SUITE_P(Policies, Suite,                                                      \
                           ::testing::Values(mir::Delivery::Inline, mir::Delivery::WorkerThread, \
                                             mir::Delivery::Manual),                             \
                           [](const ::testing::TestParamInfo<mir::Delivery>& policy) {           \
                             return std::string(::services_test::policyName(policy.param));      \
                           })

}  // namespace services_test
