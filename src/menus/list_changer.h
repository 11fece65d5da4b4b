#pragma once
// Page arrows over a list of pages, with wrap-around at both ends.

#include <vector>

#include "platform/engine/engine.h"

/// Turns pages like the menu controller's carousel; the pages must be set.
class ListChanger : public mir::Component {
  MIR_COMPONENT(ListChanger)
 public:
  /// The pages; one is shown at a time.
  std::vector<mir::Ref<mir::Object>> lists;
  /// Index of the shown page.
  int currentSelectedList = 0;

  /// One page on, from the last page back to the first.
  void right();
  /// One page back, from the first page round to the last.
  void left();
};
