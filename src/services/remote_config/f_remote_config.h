#pragma once
// The remote configuration component: registers the built-in balance defaults, fetches the
// service's values once per run and writes them into the player record.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/clients/remote_config_client.h"
#include "platform/engine/engine.h"
#include "platform/tasks/task.h"

/// Takes the balance values (the video's coins, heroine prices and health, weapon prices and
/// damage) from the remote configuration client into the player record. Its run-once state
/// lives in flags of `saveData`, so the work happens at most once per run however often a
/// scene brings the component back. It does not save: the values reach the file with the next
/// save.
///
/// The fetch answers on the client's thread; `FetchComplete` and `getData` are posted to the
/// main-thread queue, so the record is only ever written on the main thread, between frames.
/// They need only the engine, not the component: a fetch that completes after its scene was
/// left still applies its values.
///
/// A value the game cannot use (a negative price, damage or reward, a health that is not
/// positive, or one past `kMaxBalanceValue`) is refused with a log line; the record keeps the
/// value it had.
class fRemoteConfig : public mir::Component {
  MIR_COMPONENT(fRemoteConfig)
 public:
  /// Runs `InitializeNimbrel` once the dependency check is done; logs "remote config start".
  void onStart() override;

  /// Starts a fetch unless fetched values were already applied in this run.
  void callfetchdataasync();
  /// Starts the fetch and attaches `FetchComplete` as its continuation; returns the
  /// continuation's task (it completes once `FetchComplete` has run).
  mir::Task<void> FetchDataAsync();
  /// Copies the client's current values into the player record.
  void getData();

  /// The largest balance value taken from the remote configuration.
  static constexpr std::int64_t kMaxBalanceValue = 1000000;

  /// The 94 defaults, in registration order (key, value).
  [[nodiscard]] static const std::vector<std::pair<std::string, std::int64_t>>& defaults();

 private:
  void InitializeNimbrel();
  void FetchComplete(const mir::Task<void>& task);
  static void FetchComplete(mir::Engine& engine, const mir::Task<void>& task);
  static void getData(mir::Engine& engine);
  mir::RemoteConfigClient* client();
  static mir::RemoteConfigClient* client(mir::Engine& engine);
};
