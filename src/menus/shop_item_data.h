#pragma once
// An empty marker component of the shop's items.

#include "platform/engine/engine.h"

/// Marks a shop item's object; it has no fields and no behaviour.
class shopItemData : public mir::Component {
  MIR_COMPONENT(shopItemData)
};
