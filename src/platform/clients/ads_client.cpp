/*
 * Keeps the subscriber lists of a rewarded video and plays its life through in process. A load
 * takes the next scripted answer, settles it to loaded or to a failure message, and hands that to
 * the script for delivery. A show uses up the loaded flag, marks a video as showing and calls the
 * presenter, whose finish callback leads to finishShow, which raises completed and closed. So the
 * order is load, show, finish, and a step out of turn does nothing. The flags are atomics, while
 * the setting, presenter, random engine and last unit are guarded by one mutex.
 */
#include "platform/clients/ads_client.h"

#include <utility>

namespace mir {

// ---- RewardedVideo --------------------------------------------------------------------------

void RewardedVideo::onCompleted(std::function<void()> handler) {
  std::lock_guard lock(handlersMutex_);
  // An empty std::function throws when called, so it is left out here and the raise loops need no
  // check.
  if (handler) completed_.push_back(std::move(handler));
}

void RewardedVideo::onClosed(std::function<void()> handler) {
  std::lock_guard lock(handlersMutex_);
  if (handler) closed_.push_back(std::move(handler));
}

void RewardedVideo::onFailedToLoad(std::function<void(const std::string&)> handler) {
  std::lock_guard lock(handlersMutex_);
  if (handler) failedToLoad_.push_back(std::move(handler));
}

void RewardedVideo::raiseCompleted() {
  std::vector<std::function<void()>> handlers;
  {
    std::lock_guard lock(handlersMutex_);
    // The list is copied so that handlers run without the mutex; one that subscribes another
    // handler would otherwise lock it twice. A handler added meanwhile is first called at the next
    // raise.
    handlers = completed_;
  }
  for (auto& h : handlers) h();
}

void RewardedVideo::raiseClosed() {
  std::vector<std::function<void()>> handlers;
  {
    std::lock_guard lock(handlersMutex_);
    handlers = closed_;
  }
  for (auto& h : handlers) h();
}

void RewardedVideo::raiseFailedToLoad(const std::string& message) {
  std::vector<std::function<void(const std::string&)>> handlers;
  {
    std::lock_guard lock(handlersMutex_);
    handlers = failedToLoad_;
  }
  for (auto& h : handlers) h(message);
}

// ---- LocalAds -------------------------------------------------------------------------------

class LocalAds::Video final : public RewardedVideo {
 public:
  explicit Video(LocalAds& owner) : owner_(owner) {}

  void load(const std::string& unitId) override { owner_.loadVideo(*this, unitId); }
  [[nodiscard]] bool isLoaded() const override { return loaded_.load(); }
  void show() override { owner_.showVideo(*this); }

  // Atomic because a delivered load may set it on another thread while isLoaded or show reads it.
  std::atomic<bool> loaded_{false};
  using RewardedVideo::raiseClosed;
  using RewardedVideo::raiseCompleted;
  using RewardedVideo::raiseFailedToLoad;

 private:
  LocalAds& owner_;
};

LocalAds::LocalAds(Delivery policy, LocalAdsSetting setting, std::uint64_t seed)
    : setting_(std::move(setting)),
      fill_(seed),
      video_(std::make_unique<Video>(*this)),
      script_(policy) {}

// Defined here, where Video is complete, because the header only declares it and unique_ptr needs
// the full type to delete it.
LocalAds::~LocalAds() = default;

void LocalAds::initialize(const std::string& /*applicationId*/) {
  initializeCalls_.fetch_add(1);
  initialized_.store(true);
}

void LocalAds::setMediationConsent(bool given) {
  consent_.store(given);
}

RewardedVideo* LocalAds::rewardedVideo() {
  return hasVideo_ ? video_.get() : nullptr;
}

void LocalAds::setPresenter(VideoPresenter presenter) {
  std::lock_guard lock(mutex_);
  presenter_ = std::move(presenter);
}

bool LocalAds::hasPresenter() const {
  std::lock_guard lock(mutex_);
  return static_cast<bool>(presenter_);
}

void LocalAds::setSetting(LocalAdsSetting setting) {
  std::lock_guard lock(mutex_);
  setting_ = std::move(setting);
}

LocalAdsSetting LocalAds::setting() const {
  std::lock_guard lock(mutex_);
  return setting_;
}

std::string LocalAds::lastUnitId() const {
  std::lock_guard lock(mutex_);
  return lastUnitId_;
}

void LocalAds::loadVideo(Video& video, const std::string& unitId) {
  loadCalls_.fetch_add(1);
  const Answer answer = script_.next();
  std::string failure;
  {
    std::lock_guard lock(mutex_);
    lastUnitId_ = unitId;
    switch (answer) {
      case Answer::Success:
      case Answer::Slowness: {
        // Drawn before loadFailure is looked at, so each load that gets here advances the seeded
        // sequence by one. With a fillRate of 0.25 a roll of 0.2 brings a video and 0.25 does not;
        // a rate of 0 never fills.
        const double roll = std::uniform_real_distribution<double>(0.0, 1.0)(fill_);
        if (!setting_.loadFailure.empty())
          failure = setting_.loadFailure;
        else if (roll >= setting_.fillRate)
          failure = setting_.noFillMessage;
        break;
      }
      case Answer::Failure:
        failure = "Internal error";
        break;
      case Answer::Cancellation:
        failure = "Request cancelled";
        break;
      case Answer::BadBytes:
        failure = "bad bytes: the video does not decode";
        break;
    }
  }
  // Delivered after mutex_ is released, so a failure handler that runs at once can call load
  // again. An empty failure is the mark of success.
  script_.deliver(answer, [&video, failure] {
    if (failure.empty())
      video.loaded_.store(true);
    else
      video.raiseFailedToLoad(failure);
  });
}

void LocalAds::showVideo(Video& video) {
  if (!video.loaded_.exchange(false)) return;  // Nothing loaded: a real client shows nothing.
  showCalls_.fetch_add(1);
  // Set before the presenter is called, since it may finish at once and finishShow ignores a
  // finish while nothing is showing.
  showing_.store(true);
  VideoPresenter presenter;
  {
    std::lock_guard lock(mutex_);
    presenter = presenter_;
  }
  if (presenter) presenter([this](bool watchedToEnd) { finishShow(watchedToEnd); });
}

bool LocalAds::finishShow(bool watchedToEnd) {
  // The exchange lets one finish through per show; a repeated call gets false and raises nothing.
  if (!showing_.exchange(false)) return false;
  Video& video = *video_;
  script_.deliverer().deliver([&video, watchedToEnd] {
    if (watchedToEnd) video.raiseCompleted();
    video.raiseClosed();
  });
  return true;
}

}  // namespace mir
