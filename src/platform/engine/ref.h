#pragma once
// Weak handles to objects and components.
//
// Everything the game keeps of another object or component is a Ref: it becomes empty the
// moment the target is removed (or its scene unloads), even though the memory is only
// freed later at a safe point. A Ref never dangles.

#include <cstddef>
#include <memory>
#include <type_traits>

namespace mir {

class Object;
class Component;

namespace detail {

/// Shared liveness record of an object or component. `alive` is cleared on removal;
/// `target` stays valid until the engine frees the memory, and is cleared then.
struct Anchor {
  void* target = nullptr;
  bool alive = true;
};

/// Hook used while a template is copied: a Ref copied during the copy is recorded so
/// that it can be pointed at the copy's matching object afterwards. Engine-internal.
class RefRemapContext {
 public:
  virtual ~RefRemapContext() = default;
  virtual void record(void* refAddress, void (*remap)(void*, RefRemapContext&)) = 0;
  /// The copy's anchor and pointer for an anchor of the template tree, or null.
  virtual bool lookup(const std::shared_ptr<Anchor>& from, std::shared_ptr<Anchor>& toAnchor,
                      void*& toTarget) = 0;
  /// The context active on this thread while a template is being copied (null otherwise).
  static RefRemapContext*& current();
};

}  // namespace detail

/// Base of everything a Ref can point at. Not copyable as an identity: a copy gets a new anchor.
class Referable {
 public:
  Referable() : anchor_(std::make_shared<detail::Anchor>()) { anchor_->target = this; }
  Referable(const Referable&) : Referable() {}
  Referable& operator=(const Referable&) { return *this; }
  virtual ~Referable() {
    anchor_->alive = false;
    anchor_->target = nullptr;
  }

  /// False once removal has started (the target is absent for every Ref and lookup). Read from
  /// the target itself: the engine asks it of every collider and object each step.
  [[nodiscard]] bool alive() const noexcept { return alive_; }
  /// The liveness record shared with every Ref to this target.
  [[nodiscard]] const std::shared_ptr<detail::Anchor>& anchor() const noexcept { return anchor_; }

 protected:
  /// Marks the target absent at once. Memory stays until the engine frees it.
  void markRemoved() noexcept {
    alive_ = false;
    anchor_->alive = false;
  }

 private:
  std::shared_ptr<detail::Anchor> anchor_;
  bool alive_ = true;  // the anchor's flag, kept beside the target
};

/// A weak handle to an object or component of type T, or to an interface that one implements.
/// Empty when never set, when the target was removed, or when its scene unloaded. Compares by
/// target.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* target) { reset(target); }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : anchor_(other.anchorPtr()), ptr_(other.rawPtr()) {}

  Ref(const Ref& other) : anchor_(other.anchor_), ptr_(other.ptr_) { recordForRemap(); }
  Ref& operator=(const Ref& other) = default;
  Ref(Ref&&) noexcept = default;
  Ref& operator=(Ref&&) noexcept = default;

  /// Points at `target` (or clears the handle with null).
  void reset(T* target = nullptr) {
    if (target == nullptr) {
      anchor_.reset();
      ptr_ = nullptr;
    } else if (const Referable* base = referable(target)) {
      anchor_ = base->anchor();
      ptr_ = target;
    } else {
      anchor_.reset();
      ptr_ = nullptr;
    }
  }

  /// The target, or null when it is absent.
  [[nodiscard]] T* get() const noexcept {
    return (anchor_ && anchor_->alive && anchor_->target) ? ptr_ : nullptr;
  }
  T* operator->() const noexcept { return get(); }
  T& operator*() const noexcept { return *get(); }
  explicit operator bool() const noexcept { return get() != nullptr; }
  template <class U>
  bool operator==(const Ref<U>& o) const noexcept {
    return static_cast<const void*>(get()) == static_cast<const void*>(o.get());
  }
  bool operator==(std::nullptr_t) const noexcept { return get() == nullptr; }
  bool operator==(const T* p) const noexcept { return get() == p; }

  /// Internal: the anchor and raw pointer, for conversions.
  [[nodiscard]] const std::shared_ptr<detail::Anchor>& anchorPtr() const noexcept {
    return anchor_;
  }
  [[nodiscard]] T* rawPtr() const noexcept { return ptr_; }

 private:
  void recordForRemap() {
    if (anchor_ && detail::RefRemapContext::current() != nullptr) {
      detail::RefRemapContext::current()->record(this, &Ref::remapThunk);
    }
  }
  static void remapThunk(void* self, detail::RefRemapContext& ctx) {
    auto* ref = static_cast<Ref*>(self);
    std::shared_ptr<detail::Anchor> to;
    void* target = nullptr;
    if (ref->anchor_ && ref->anchor_->target && ctx.lookup(ref->anchor_, to, target)) {
      // The copy has the same dynamic type as the original, so T sits at the same offset from
      // its Referable base. Working with the offset keeps Ref usable with incomplete types.
      const auto* base = static_cast<const char*>(ref->anchor_->target);
      const auto offset = reinterpret_cast<const char*>(ref->ptr_) - base;
      ref->anchor_ = std::move(to);
      ref->ptr_ = reinterpret_cast<T*>(static_cast<char*>(target) + offset);
    }
  }

  /// The object or component that `target` is part of. T is either derived from Referable or
  /// an interface implemented by one (a listener), found by a cross-cast; an interface on
  /// something that is not Referable gives null, and the handle stays empty.
  static const Referable* referable(T* target) noexcept {
    if constexpr (std::is_base_of_v<Referable, T>) {
      return static_cast<const Referable*>(target);
    } else {
      static_assert(std::is_polymorphic_v<T>, "a Ref to an interface needs a virtual member");
      return dynamic_cast<const Referable*>(target);
    }
  }

  std::shared_ptr<detail::Anchor> anchor_;
  T* ptr_ = nullptr;
};

}  // namespace mir
