#pragma once
// What the end-of-level countdown closes on the level's screen.

/// The screen controller as the end-of-level countdown sees it. The menu screen controller
/// implements it and publishes itself through its `Instance`.
class CountdownScreenListener {
 public:
  /// Hides the advert-failed screen.
  virtual void closeadFailed() = 0;

 protected:
  CountdownScreenListener() = default;
  CountdownScreenListener(const CountdownScreenListener&) = default;
  CountdownScreenListener& operator=(const CountdownScreenListener&) = default;
  ~CountdownScreenListener() = default;
};
