#include "play/enemy.h"

void Enemy::FaceLeft() {
  faceRight = false;
  object().setRotationY(180.0f);
  direction = -1;
}
