/*
 * Steps through pages in a ring by hiding the current page and showing its neighbour, with the
 * index moved to match. An empty list leaves everything untouched.
 */
#include "menus/list_changer.h"

#include "platform/ui/widget.h"

namespace {

void show(const std::vector<mir::Ref<mir::Object>>& pages, int index, bool shown) {
  if (index >= 0 && static_cast<std::size_t>(index) < pages.size())
    mir::setActive(pages[static_cast<std::size_t>(index)], shown);
}

}  // namespace

void ListChanger::right() {
  const int n = static_cast<int>(lists.size());
  if (n == 0) return;
  if (currentSelectedList == n - 1) {
    // Hiding comes before showing because with a single page both calls hit page 0, which must end
    // up visible.
    show(lists, currentSelectedList, false);
    show(lists, 0, true);
    currentSelectedList = 0;
  } else if (currentSelectedList >= 0) {
    show(lists, currentSelectedList, false);
    ++currentSelectedList;
    show(lists, currentSelectedList, true);
  }
}

void ListChanger::left() {
  const int n = static_cast<int>(lists.size());
  if (n == 0) return;
  // With three pages, index 0 wraps to 2.
  if (currentSelectedList == 0) {
    show(lists, 0, false);
    show(lists, n - 1, true);
    currentSelectedList = n - 1;
  } else if (currentSelectedList <= n - 1) {
    show(lists, currentSelectedList, false);
    --currentSelectedList;
    show(lists, currentSelectedList, true);
  }
}
