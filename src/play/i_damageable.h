#pragma once
// What can be hurt.

/// Anything that takes hits: every living thing (the heroine and the enemies).
class IDamageable {
 public:
  virtual ~IDamageable() = default;
  /// Takes one hit of `damage`.
  virtual void TakeHit(float damage) = 0;
};
