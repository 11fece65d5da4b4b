// The engine's teardown allocates nothing, so it can run while an out-of-memory exception
// unwinds the stack and the exception still reaches the handler that reports it.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/engine/engine.h"

namespace {

std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};

}  // namespace

// Counts allocations while a test asks for it; otherwise the ordinary allocator. (GCC takes the
// matching malloc and free of a replaced operator new and delete for a mismatch.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// The non-throwing form too: the sanitizers' own one would hand out memory that the
// replaced delete then frees with free().
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1);
  return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

/// Removes another object and itself from its destroy step, and counts its steps.
class Remover : public mir::Component {
  MIR_COMPONENT(Remover)
 public:
  mir::Object* other = nullptr;
  int* steps = nullptr;
  void onDisable() override { ++*steps; }
  void onDestroy() override {
    ++*steps;
    if (other != nullptr) engine().remove(*other);
    engine().remove(object());
    engine().remove(*this);
  }
};

TEST(EngineTeardown, RunsEveryDestroyStepWithoutAllocating) {
  int steps = 0;
  {
    auto engine = std::make_unique<mir::Engine>();
    mir::Object& root = engine->createObject("root");
    mir::Object& child = engine->createObject("child", &root);
    mir::Object& grandchild = engine->createObject("grandchild", &child);
    mir::Object& other = engine->createObject("other");
    mir::Object& pending = engine->createObject("pending");
    for (mir::Object* o : {&root, &child, &grandchild, &other, &pending}) {
      Remover& r = o->add<Remover>();
      r.steps = &steps;
      r.other = o == &child ? &other : nullptr;
    }
    engine->frame(0.0);
    engine->remove(pending);  // removed, its destroy step not yet run
    steps = 0;
    gAllocations = 0;
    gCounting = true;
    engine.reset();
    gCounting = false;
  }
  EXPECT_EQ(gAllocations.load(), 0);
  EXPECT_EQ(steps, 10);  // five disable steps and five destroy steps
}

}  // namespace
