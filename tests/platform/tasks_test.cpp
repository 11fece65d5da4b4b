/*
 * Checks how a result travels from the thread that produces it to the code waiting for it. A
 * Promise is settled once; its Task shows the outcome and runs continuations, either directly or
 * through an executor. MainThreadQueue holds posted callbacks until someone drains it, while
 * Deliverer runs them at once, on request or on a worker thread. The last test joins the pieces: a
 * worker settles a promise and the continuation waits in the queue for the test's own thread.
 * Where threads write plain variables, a join or waitIdle comes before the test reads them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/clients/delivery.h"
#include "platform/tasks/executor.h"
#include "platform/tasks/main_thread_queue.h"
#include "platform/tasks/task.h"

namespace mir {
namespace {

// ---- Task and Promise ----

enum class Settle { Complete, Fault, Cancel };

// Returns what the promise call returned: true only for the call that settled it. The tests below
// compare against the 7 and the "broken" used here.
bool settle(Promise<int>& promise, Settle how) {
  switch (how) {
    case Settle::Complete:
      return promise.complete(7);
    case Settle::Fault:
      return promise.fault("broken");
    case Settle::Cancel:
      return promise.cancel();
  }
  // Reached only with a value outside the enum; without it the function could end without
  // returning.
  return false;
}

// After each kind of first settlement all three kinds are tried again, the same kind included, and
// none may change the outcome.
TEST(TaskTest, EachSettlementGivesItsStateAndOnlyTheFirstCounts) {
  struct Case {
    Settle first;
    TaskStatus expected;
  };
  const Case cases[] = {
      {Settle::Complete, TaskStatus::Completed},
      {Settle::Fault, TaskStatus::Faulted},
      {Settle::Cancel, TaskStatus::Cancelled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.first));
    Promise<int> promise;
    // The handle is taken before the settlement, so the checks after it also show that a handle
    // already given out sees the new state.
    const Task<int> task = promise.task();
    EXPECT_EQ(task.status(), TaskStatus::Running);
    EXPECT_FALSE(task.isDone());

    EXPECT_TRUE(settle(promise, c.first));
    for (Settle later : {Settle::Complete, Settle::Fault, Settle::Cancel}) {
      EXPECT_FALSE(settle(promise, later));
    }

    EXPECT_EQ(task.status(), c.expected);
    EXPECT_TRUE(task.isDone());
    EXPECT_EQ(task.isCompleted(), c.expected == TaskStatus::Completed);
    EXPECT_EQ(task.isFaulted(), c.expected == TaskStatus::Faulted);
    EXPECT_EQ(task.isCancelled(), c.expected == TaskStatus::Cancelled);
    // Only a fault carries a message; a cancelled task has an empty one, just as a completed task
    // does.
    EXPECT_EQ(task.error(), c.expected == TaskStatus::Faulted ? "broken" : "");
    if (c.expected == TaskStatus::Completed) {
      EXPECT_EQ(task.result(), 7);
    } else {
      // Asking for a result that does not exist throws, after a fault and a cancellation alike.
      // The cast marks the value as dropped on purpose.
      EXPECT_THROW((void)task.result(), std::logic_error);
    }
  }
}

TEST(TaskTest, ReadyMadeTasksAndVoidTasks) {
  EXPECT_EQ(Task<std::string>::fromResult("done").result(), "done");
  const auto faulted = Task<std::string>::fromFault("no network");
  EXPECT_TRUE(faulted.isFaulted());
  EXPECT_EQ(faulted.error(), "no network");
  EXPECT_TRUE(Task<int>::fromCancelled().isCancelled());
  EXPECT_TRUE(Task<void>::fromResult().isCompleted());

  Promise<void> promise;
  const Task<void> task = promise.task();
  EXPECT_FALSE(task.isDone());
  EXPECT_TRUE(promise.complete());
  EXPECT_FALSE(promise.cancel());
  EXPECT_TRUE(task.isCompleted());
}

TEST(TaskTest, EmptyHandleNeverFinishesAndDropsContinuations) {
  // A default-made task has no promise behind it, so nothing could ever settle it; then() has to
  // accept the continuation without keeping or running it.
  const Task<int> task;
  EXPECT_FALSE(task.valid());
  EXPECT_FALSE(task.isDone());
  bool ran = false;
  task.then([&](const Task<int>&) { ran = true; });
  EXPECT_FALSE(ran);
}

TEST(TaskTest, ContinuationOnFinishedTaskRunsAtOnceOnCallingThread) {
  const auto task = Task<int>::fromResult(3);
  // A default thread id equals that of no running thread, so the comparison below also fails if
  // the continuation never ran.
  std::thread::id ranOn;
  int seen = 0;
  task.then([&](const Task<int>& t) {
    ranOn = std::this_thread::get_id();
    seen = t.result();
  });
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_EQ(seen, 3);
}

TEST(TaskTest, ContinuationsAddedBeforeSettlementRunOnceInOrder) {
  Promise<int> promise;
  std::vector<std::string> calls;
  // Each entry joins a letter with the task's error, so "a!" proves both the order and that the
  // task was already faulted when the continuation ran.
  promise.task().then([&](const Task<int>& t) { calls.push_back("a" + t.error()); });
  promise.task().then([&](const Task<int>& t) { calls.push_back("b" + t.error()); });
  EXPECT_TRUE(calls.empty());

  promise.fault("!");
  promise.complete(1);  // Ignored: must not run the continuations again.
  EXPECT_EQ(calls, (std::vector<std::string>{"a!", "b!"}));
}

TEST(TaskTest, ContinuationRunsOnTheCompletingThread) {
  Promise<int> promise;
  std::thread::id ranOn;
  int seen = 0;
  promise.task().then([&](const Task<int>& t) {
    ranOn = std::this_thread::get_id();
    seen = t.result();
  });
  std::thread::id completer;
  std::thread worker([&] {
    completer = std::this_thread::get_id();
    promise.complete(11);
  });
  // The join comes before the reads: ranOn, seen and completer are plain variables written by the
  // worker.
  worker.join();
  EXPECT_EQ(ranOn, completer);
  EXPECT_NE(ranOn, std::this_thread::get_id());
  EXPECT_EQ(seen, 11);
}

TEST(TaskTest, ContinuationOnExecutorRunsOnlyWhenQueueDrains) {
  MainThreadQueue queue;
  int ran = 0;

  // Already finished: still posted, not run at once.
  Task<int>::fromResult(1).then(queue, [&](const Task<int>&) { ++ran; });
  EXPECT_EQ(ran, 0);

  // Finished later, from another thread.
  Promise<int> promise;
  std::thread::id ranOn;
  promise.task().then(queue, [&](const Task<int>& t) {
    ranOn = std::this_thread::get_id();
    ran += t.result();
  });
  std::thread worker([&] { promise.complete(10); });
  worker.join();
  // The promise is settled by now, so a zero shows that settling only posted the continuation and
  // did not run it on the worker.
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(queue.pending(), 2u);

  EXPECT_EQ(queue.drain(), 2u);
  // The first continuation adds 1 and the second adds its result, 10.
  EXPECT_EQ(ran, 11);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(TaskTest, InlineExecutorRunsContinuationAtSettlement) {
  InlineExecutor inlineExecutor;
  Promise<int> promise;
  bool ran = false;
  promise.task().then(inlineExecutor, [&](const Task<int>&) { ran = true; });
  EXPECT_FALSE(ran);
  promise.complete(0);
  EXPECT_TRUE(ran);
}

TEST(TaskTest, ContinuationsRacingSettlementEachRunExactlyOnce) {
  constexpr int kContinuations = 2000;
  Promise<int> promise;
  const Task<int> task = promise.task();
  // Atomic because continuations may run on either thread: on the completer if added before the
  // settlement, on this one if added after it.
  std::atomic<int> ran{0};
  std::promise<void> go;
  std::thread completer([&] {
    go.get_future().wait();
    promise.complete(1);
  });
  for (int i = 0; i < kContinuations; ++i) {
    // The completer is released after 500 of the 2000 continuations are in place, so some are
    // surely stored beforehand and the rest may meet the settlement at any point.
    if (i == kContinuations / 4) go.set_value();
    task.then([&](const Task<int>& t) { ran += t.result(); });
  }
  // The completer may still be running stored continuations when the loop ends, so the count is
  // final only after the join.
  completer.join();
  EXPECT_EQ(ran.load(), kContinuations);
}

// ---- MainThreadQueue ----

TEST(MainThreadQueueTest, DrainRunsOnlyWhatWasPostedBeforeItBeganInOrder) {
  MainThreadQueue queue;
  std::vector<int> order;
  // A std::function captured by reference, because a lambda held in an auto variable could not
  // name itself in its own body.
  std::function<void()> repost = [&] {
    order.push_back(0);
    queue.post(repost);  // Re-posts itself: must wait for the next drain.
  };
  queue.post([&] { order.push_back(1); });
  queue.post(repost);
  queue.post([&] { order.push_back(2); });

  EXPECT_EQ(queue.drain(), 3u);
  // The copy posted during the drain is neither run nor counted: three callbacks ran and one is
  // pending.
  EXPECT_EQ(order, (std::vector<int>{1, 0, 2}));
  EXPECT_EQ(queue.pending(), 1u);

  EXPECT_EQ(queue.drain(), 1u);
  EXPECT_EQ(order, (std::vector<int>{1, 0, 2, 0}));
  EXPECT_EQ(queue.pending(), 1u);
}

TEST(MainThreadQueueTest, PostsFromManyThreadsAllArriveInPerThreadOrder) {
  constexpr int kThreads = 4;
  constexpr int kEach = 500;
  MainThreadQueue queue;
  std::vector<std::vector<int>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value, since the loop changes it while the threads run.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // The callback runs inside drain() on the test's thread, so the lists need no lock
        // although the posts come from four threads.
        queue.post([&seen, t, i] { seen[static_cast<std::size_t>(t)].push_back(i); });
      }
    });
  }
  std::size_t drained = 0;
  for (auto& thread : threads) {
    drained += queue.drain();  // Draining while others still post.
    thread.join();
  }
  // After the last join nobody can post, so this drain takes whatever is left and the counts must
  // add up to 4 * 500 = 2000.
  drained += queue.drain();
  EXPECT_EQ(drained, std::size_t{kThreads * kEach});
  // How the threads interleave is open; only the order within one thread is fixed, so each list is
  // checked by itself.
  for (const auto& list : seen) {
    ASSERT_EQ(list.size(), std::size_t{kEach});
    for (int i = 0; i < kEach; ++i) EXPECT_EQ(list[static_cast<std::size_t>(i)], i);
  }
}

TEST(MainThreadQueueTest, ThrowingCallbackKeepsTheRestForTheNextDrain) {
  MainThreadQueue queue;
  std::vector<int> order;
  queue.post([&] { order.push_back(1); });
  queue.post([] { throw std::runtime_error("boom"); });
  queue.post([&] { order.push_back(3); });
  EXPECT_THROW(queue.drain(), std::runtime_error);
  queue.post([&] { order.push_back(4); });
  // Callback 3 was left over and 4 came later. The one that threw is gone, otherwise this drain
  // would throw again.
  EXPECT_EQ(queue.drain(), 2u);
  EXPECT_EQ(order, (std::vector<int>{1, 3, 4}));
}

// ---- Deliverer (delivery policies of the local client stand-ins) ----

TEST(TaskDeliveryTest, InlineRunsAtOnceOnTheCallersThread) {
  Deliverer deliverer(Delivery::Inline);
  std::thread::id ranOn;
  deliverer.deliver([&] { ranOn = std::this_thread::get_id(); });
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_EQ(deliverer.pending(), 0u);
  EXPECT_EQ(deliverer.deliverPending(), 0u);
}

TEST(TaskDeliveryTest, ManualWaitsForDeliverPendingAndRunsOnTheCallersThread) {
  Deliverer deliverer(Delivery::Manual);
  std::vector<int> order;
  std::thread::id ranOn;
  deliverer.deliver([&] {
    order.push_back(1);
    ranOn = std::this_thread::get_id();
    deliverer.deliver([&] { order.push_back(3); });  // Waits for the next call.
  });
  deliverer.deliver([&] { order.push_back(2); });
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(deliverer.pending(), 2u);

  // The callback delivered from inside the first one is left out of this count, so a callback that
  // delivers again cannot keep the call going for ever.
  EXPECT_EQ(deliverer.deliverPending(), 2u);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_EQ(deliverer.deliverPending(), 1u);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(TaskDeliveryTest, WorkerThreadRunsInOrderOnItsOwnThread) {
  Deliverer deliverer(Delivery::WorkerThread);
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  for (int i = 0; i < 50; ++i) {
    deliverer.deliver([&, i] {
      order.push_back(i);
      threads.push_back(std::this_thread::get_id());
    });
  }
  // Has to come before the reads below: the worker fills both vectors without a lock.
  deliverer.waitIdle();
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
  EXPECT_NE(threads.front(), std::this_thread::get_id());
  for (const auto& id : threads) EXPECT_EQ(id, threads.front());
  EXPECT_EQ(deliverer.deliverPending(), 0u);
}

TEST(TaskDeliveryTest, WorkerThreadFinishesQueuedWorkBeforeDestruction) {
  std::promise<void> gate;
  // The gate and the counter are declared outside the inner scope because queued callbacks still
  // use them while the Deliverer is being destroyed.
  std::shared_future<void> opened = gate.get_future().share();
  std::atomic<int> ran{0};
  {
    Deliverer deliverer(Delivery::WorkerThread);
    deliverer.deliver([&] {
      opened.wait();  // Holds the worker so the rest stays queued.
      ++ran;
    });
    for (int i = 0; i < 20; ++i) deliverer.deliver([&] { ++ran; });
    gate.set_value();
  }  // The destructor must run all 21 before joining.
  EXPECT_EQ(ran.load(), 21);
}

TEST(TaskDeliveryTest, WorkerThreadCallbackReachesGameThroughMainThreadQueue) {
  MainThreadQueue queue;
  Promise<std::string> promise;
  std::string received;
  promise.task().then(queue, [&](const Task<std::string>& t) { received = t.result(); });
  {
    Deliverer deliverer(Delivery::WorkerThread);
    deliverer.deliver([&] { promise.complete("score saved"); });
    deliverer.waitIdle();
  }
  // The worker has settled the promise, but the continuation was only posted, so the text arrives
  // with the drain on this thread.
  EXPECT_TRUE(received.empty());
  EXPECT_EQ(queue.drain(), 1u);
  EXPECT_EQ(received, "score saved");
}

}  // namespace
}  // namespace mir
