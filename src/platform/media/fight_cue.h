#pragma once
// What a fighter shows of its fight, read by the renderer: a blow that winds up before it falls,
// and the strikes of the weapon it holds. The component that knows the state (an enemy's state
// machine, the heroine's weapon) implements it; drawing only reads it, so what a picture shows
// never changes what happens.

#include "platform/engine/math.h"

namespace mir {

/// The last strike of a weapon.
struct StrikeCue {
  /// Game seconds when it fired; negative when the weapon never fired.
  double at = -1.0;
  /// The hit line as the weapon stands now, in world units: from the weapon along its reach.
  Vec2 from;
  Vec2 to;
};

/// A fighter's blows and strikes, as drawing shows them.
class FightCue {
 public:
  FightCue() = default;
  FightCue(const FightCue&) = default;
  FightCue& operator=(const FightCue&) = default;
  virtual ~FightCue() = default;

  /// How far the wind-up of a coming blow has built: 0 as it begins, 1 when the blow falls;
  /// negative while none builds.
  [[nodiscard]] virtual float windUpFraction() const { return -1.0f; }
  /// Game seconds when the last blow fell (a wind-up ran out); negative when none did.
  [[nodiscard]] virtual double lastBlowTime() const { return -1.0; }
  /// The last strike of the fighter's weapon.
  [[nodiscard]] virtual StrikeCue lastStrike() const { return {}; }
};

}  // namespace mir
