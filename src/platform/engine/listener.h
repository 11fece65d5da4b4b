#pragma once
// Listener slots: how code on a lower floor calls a component of a higher one without naming it.
//
// The lower folder declares a small interface of exactly the calls it makes (as Box2D's
// contact listener lets the world call the game). The higher class implements it and declares
// its class-wide `Instance` as `mir::Published<TheClass, Interface...>`: whatever the field is
// set to is also the interface's current listener, and clearing the field withdraws it. Lower
// code asks `mir::listener<Interface>()` and skips the call when it is null, the way it would
// skip an absent `Instance`.

#include <cstddef>

#include "platform/engine/ref.h"

namespace mir {

template <class C, class... Interfaces>
class Published;

/// The component that currently answers interface I: the newest `Instance` published through
/// it. Only `Published` writes it.
template <class I>
class ListenerSlot {
 public:
  /// The current listener, or null when none is published or it was removed.
  [[nodiscard]] static I* get() noexcept { return current_.get(); }

 private:
  template <class C, class... Interfaces>
  friend class Published;

  static void publish(const Ref<I>& listener) { current_ = listener; }
  /// Clears the slot if it still holds the component anchored by `anchor`.
  static void withdraw(const std::shared_ptr<detail::Anchor>& anchor) {
    if (anchor != nullptr && current_.anchorPtr() == anchor) current_ = nullptr;
  }

  static inline Ref<I> current_;
};

/// The current listener of interface I, or null.
template <class I>
[[nodiscard]] I* listener() noexcept {
  return ListenerSlot<I>::get();
}

/// A class-wide `Instance` field of class C that also publishes C, through each interface of
/// `Interfaces`, to the lower floors that may not name C. It reads like a `Ref<C>`: assign a
/// component (or null, or `{}`), test it, call through `->`, `get()` it.
template <class C, class... Interfaces>
class Published {
 public:
  Published() = default;
  Published(const Published&) = delete;
  Published& operator=(const Published&) = delete;

  /// Points the field, and every interface's slot, at `target`; an empty target clears the
  /// field and withdraws it from the slots it still holds.
  Published& operator=(const Ref<C>& target) {
    const std::shared_ptr<detail::Anchor> previous = ref_.anchorPtr();
    ref_ = target;
    if (ref_) {
      (ListenerSlot<Interfaces>::publish(Ref<Interfaces>(ref_)), ...);
    } else {
      (ListenerSlot<Interfaces>::withdraw(previous), ...);
    }
    return *this;
  }
  /// Clears the field (also what `Instance = {}` means).
  Published& operator=(std::nullptr_t) { return *this = Ref<C>(); }

  /// The published component, or null when it is absent.
  [[nodiscard]] C* get() const noexcept { return ref_.get(); }
  C* operator->() const noexcept { return ref_.get(); }
  C& operator*() const noexcept { return *ref_.get(); }
  explicit operator bool() const noexcept { return static_cast<bool>(ref_); }
  /// The field as a plain weak handle.
  operator Ref<C>() const { return ref_; }  // NOLINT(google-explicit-constructor)
  template <class U>
  bool operator==(const Ref<U>& other) const noexcept {
    return ref_ == other;
  }
  bool operator==(std::nullptr_t) const noexcept { return ref_ == nullptr; }
  bool operator==(const C* p) const noexcept { return ref_ == p; }

 private:
  Ref<C> ref_;
};

}  // namespace mir
