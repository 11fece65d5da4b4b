#pragma once
// Shell: an enemy. The play work completes this class; the level construction turns the
// enemies it places looking left.

#include "play/living_thing.h"

class Enemy : public LivingThing {
  MIR_COMPONENT(Enemy)
 public:
  /// Facing: true when facing right.
  bool faceRight = true;
  /// +1 when facing right, -1 when facing left.
  int direction = 1;

  /// Faces left: a half turn about the vertical axis.
  void FaceLeft();
};
