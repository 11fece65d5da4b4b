#pragma once
// The one-slot mailbox that carries a closed rewarded video from the ads client's thread to
// the main thread.

#include <atomic>
#include <cstdint>
#include <optional>

/// The outcome of a closed rewarded video.
struct ClosedRewardAd {
  bool completed = false;  ///< The video was watched to its end.
  int rewardNumber = 0;    ///< What the video was shown for.

  bool operator==(const ClosedRewardAd&) const = default;
};

/// A single-slot mailbox: any thread posts, the main thread takes. The pending flag, the
/// completion and the reward number live in one atomic word, so the taker always sees a pair
/// that one `post` wrote, even when another `post` races with the take; a later post replaces
/// an earlier one that was not taken yet (the last close wins). The word is published with
/// release and read with acquire ordering. Copies start empty (a component copy does not carry
/// a pending video).
class RewardMailbox {
 public:
  RewardMailbox() = default;
  RewardMailbox(const RewardMailbox&) noexcept {}
  RewardMailbox& operator=(const RewardMailbox&) = delete;

  /// Stores an outcome and marks it pending. Safe from any thread.
  void post(ClosedRewardAd outcome) noexcept {
    word_.store(pack(outcome), std::memory_order_release);
  }
  /// Takes the pending outcome, if any, and empties the slot.
  [[nodiscard]] std::optional<ClosedRewardAd> take() noexcept {
    if ((word_.load(std::memory_order_acquire) & kPending) == 0) return std::nullopt;
    const std::uint64_t word = word_.exchange(0, std::memory_order_acq_rel);
    if ((word & kPending) == 0) return std::nullopt;
    return unpack(word);
  }
  /// A view of the slot without taking it: whether an outcome waits, and which.
  [[nodiscard]] std::optional<ClosedRewardAd> peek() const noexcept {
    const std::uint64_t word = word_.load(std::memory_order_acquire);
    if ((word & kPending) == 0) return std::nullopt;
    return unpack(word);
  }

 private:
  static constexpr std::uint64_t kPending = std::uint64_t{1} << 32;
  static constexpr std::uint64_t kCompleted = std::uint64_t{1} << 33;

  static std::uint64_t pack(ClosedRewardAd outcome) noexcept {
    return kPending | (outcome.completed ? kCompleted : 0) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(outcome.rewardNumber));
  }
  static ClosedRewardAd unpack(std::uint64_t word) noexcept {
    return {(word & kCompleted) != 0,
            static_cast<int>(static_cast<std::uint32_t>(word & 0xFFFF'FFFFu))};
  }

  std::atomic<std::uint64_t> word_{0};
};
