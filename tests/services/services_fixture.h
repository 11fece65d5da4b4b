#pragma once
// A headless world for the online-service components: an engine with its own data folder,
// the persistence manager and the game manager, and stand-in clients on one delivery policy.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/clients/ads_client.h"
#include "platform/clients/analytics_client.h"
#include "platform/clients/remote_config_client.h"
#include "platform/clients/service_clients.h"
#include "progress/game_manager.h"
#include "progress/save_data.h"
#include "support/game_instances.h"

namespace services_test {

inline const char* policyName(mir::Delivery d) {
  return d == mir::Delivery::Inline         ? "Inline"
         : d == mir::Delivery::WorkerThread ? "WorkerThread"
                                            : "Manual";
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

class ServicesWorld {
 public:
  explicit ServicesWorld(mir::Delivery policy) : policy_(policy) {
    test::resetGameInstances();
    folder = test::makeTempFolder("mirendal-services");
    engine = test::makeQuietEngine(folder);
    auto clients = mir::ServiceClients::make(mir::ServicesSetting{}, folder);
    auto rc = std::make_unique<mir::LocalRemoteConfig>(policy);
    auto an = std::make_unique<mir::LocalAnalytics>(policy);
    auto ad = std::make_unique<mir::LocalAds>(policy);
    remoteConfig = rc.get();
    analytics = an.get();
    ads = ad.get();
    clients->remoteConfig = std::move(rc);
    clients->analytics = std::move(an);
    clients->ads = std::move(ad);
    clients->localAds = ads;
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

  /// The persistence manager and the game manager, created and started.
  void addProgress() {
    engine->createObject("saveData").add<saveData>();
    engine->createObject("GameManager").add<GameManager>();
  }
  PlayerData& record() { return saveData::Instance->mData; }

  /// Lets every stand-in's answers arrive (manual ones are delivered now, worker ones are
  /// waited for), without running a frame.
  void idle() {
    for (mir::StandInScript* s : scripts()) {
      s->deliverer().deliverPending();
      s->deliverer().waitIdle();
    }
  }
  /// Lets the answers arrive, then runs a frame, whose end drains the main-thread queue; twice,
  /// for work the first drain started.
  void settle() {
    for (int i = 0; i < 2; ++i) {
      idle();
      engine->frame(1.0 / 60.0);
    }
  }
  /// One frame of 1/60 s.
  void frame() { engine->frame(1.0 / 60.0); }

  [[nodiscard]] std::size_t logged(std::string_view line) const {
    return engine->log().count(line);
  }
  /// The captured log lines from the first line equal to `from` on (all when not found).
  [[nodiscard]] std::vector<std::string> logFrom(const std::string& from) const {
    std::vector<std::string> lines = engine->log().captured();
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i] == from) return {lines.begin() + static_cast<std::ptrdiff_t>(i), lines.end()};
    return lines;
  }
  /// The captured lines that are among `wanted`, in order.
  [[nodiscard]] std::vector<std::string> linesAmong(const std::vector<std::string>& wanted) const {
    std::vector<std::string> out;
    for (const std::string& line : engine->log().captured())
      for (const std::string& w : wanted)
        if (line == w) out.push_back(line);
    return out;
  }

  [[nodiscard]] mir::Delivery policy() const noexcept { return policy_; }

  std::filesystem::path folder;
  std::unique_ptr<mir::Engine> engine;
  mir::LocalRemoteConfig* remoteConfig = nullptr;
  mir::LocalAnalytics* analytics = nullptr;
  mir::LocalAds* ads = nullptr;

 private:
  std::vector<mir::StandInScript*> scripts() {
    return {&remoteConfig->script(), &analytics->script(), &ads->script()};
  }
  mir::Delivery policy_;
};

/// A test run once per delivery policy.
class PolicyTest : public ::testing::TestWithParam<mir::Delivery> {
 protected:
  ServicesWorld world{GetParam()};
};

}  // namespace services_test
