#pragma once
// The rewarded-video ads client and its desktop stand-in.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "platform/clients/services_setting.h"
#include "platform/clients/stand_in.h"

namespace mir {

/// The one rewarded-video object of a run. Its events are raised on the client's delivery
/// thread, which need not be the main thread; handlers are called in the order subscribed.
class RewardedVideo {
 public:
  virtual ~RewardedVideo() = default;

  /// Asks for a video; later either a video is loaded or failed-to-load is raised.
  virtual void load(const std::string& unitId) = 0;
  /// A video is ready to show.
  [[nodiscard]] virtual bool isLoaded() const = 0;
  /// Shows the loaded video (nothing happens without one). Completed is raised when it was
  /// watched to its end, closed when it leaves the screen.
  virtual void show() = 0;

  /// Subscribes to the video-completed event.
  void onCompleted(std::function<void()> handler);
  /// Subscribes to the video-closed event.
  void onClosed(std::function<void()> handler);
  /// Subscribes to the failed-to-load event (with the network's message).
  void onFailedToLoad(std::function<void(const std::string& message)> handler);

 protected:
  void raiseCompleted();
  void raiseClosed();
  void raiseFailedToLoad(const std::string& message);

 private:
  mutable std::mutex handlersMutex_;
  std::vector<std::function<void()>> completed_;
  std::vector<std::function<void()>> closed_;
  std::vector<std::function<void(const std::string&)>> failedToLoad_;
};

/// The mobile ads client as the game uses it: rewarded videos only.
class AdsClient {
 public:
  virtual ~AdsClient() = default;

  /// Starts the client with the application identifier.
  virtual void initialize(const std::string& applicationId) = 0;
  /// Sets the mediation adapter's data-protection consent flag.
  virtual void setMediationConsent(bool given) = 0;
  /// The shared rewarded-video object; null when the client has none.
  [[nodiscard]] virtual RewardedVideo* rewardedVideo() = 0;
};

/// What puts a shown video on the screen. `finish(true)` when it was watched to its end,
/// `finish(false)` when it was closed early; call it once, from any thread.
using VideoPresenter = std::function<void(std::function<void(bool watchedToEnd)> finish)>;

/// The in-process ads client (the desktop has no ad network). A load takes an answer from the
/// script: success brings a video with the setting's fill rate (else failed-to-load with the
/// no-fill message), and fails with the setting's load failure when that is set; slowness does
/// the same after a delay; failure, cancellation and bad bytes raise failed-to-load with a
/// message saying so. A shown video is handed to the presenter (the game's sponsor screen);
/// without one it stays on "screen" until `finishShow`. Events go through the delivery policy.
class LocalAds final : public AdsClient {
 public:
  explicit LocalAds(Delivery policy = Delivery::Inline, LocalAdsSetting setting = {},
                    std::uint64_t seed = 1);
  ~LocalAds() override;
  LocalAds(const LocalAds&) = delete;
  LocalAds& operator=(const LocalAds&) = delete;

  void initialize(const std::string& applicationId) override;
  void setMediationConsent(bool given) override;
  [[nodiscard]] RewardedVideo* rewardedVideo() override;

  /// Takes the rewarded-video object away (a client that has none).
  void withoutVideoObject() { hasVideo_ = false; }
  /// Who shows videos; empty: they wait for `finishShow`. The presenter is called on the
  /// thread that calls `show`.
  void setPresenter(VideoPresenter presenter);
  /// A presenter is set.
  [[nodiscard]] bool hasPresenter() const;
  /// Ends the video on "screen" (tests): completed first when `watchedToEnd`, then closed.
  /// False when no video is showing.
  bool finishShow(bool watchedToEnd);

  /// The behaviour settings.
  void setSetting(LocalAdsSetting setting);
  [[nodiscard]] LocalAdsSetting setting() const;

  [[nodiscard]] bool initialized() const noexcept { return initialized_.load(); }
  [[nodiscard]] bool consent() const noexcept { return consent_.load(); }
  /// Initialisations so far (one per run is expected).
  [[nodiscard]] int initializeCalls() const noexcept { return initializeCalls_.load(); }
  /// Load requests so far, and the unit identifier of the last one.
  [[nodiscard]] int loadCalls() const noexcept { return loadCalls_.load(); }
  [[nodiscard]] std::string lastUnitId() const;
  /// Shows so far.
  [[nodiscard]] int showCalls() const noexcept { return showCalls_.load(); }
  /// A video is on "screen".
  [[nodiscard]] bool showing() const noexcept { return showing_.load(); }

  [[nodiscard]] StandInScript& script() noexcept { return script_; }

 private:
  class Video;
  void loadVideo(Video& video, const std::string& unitId);
  void showVideo(Video& video);

  std::atomic<bool> initialized_{false};
  std::atomic<bool> consent_{false};
  std::atomic<int> initializeCalls_{0};
  std::atomic<int> loadCalls_{0};
  std::atomic<int> showCalls_{0};
  std::atomic<bool> showing_{false};
  bool hasVideo_ = true;
  mutable std::mutex mutex_;
  LocalAdsSetting setting_;
  std::string lastUnitId_;
  VideoPresenter presenter_;
  std::mt19937_64 fill_;
  std::unique_ptr<Video> video_;
  StandInScript script_;  // Last: its worker stops before the rest goes.
};

}  // namespace mir
