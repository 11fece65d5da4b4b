#pragma once
// The coroutine names the routines use, from <coroutine> where the standard library has it and
// from <experimental/coroutine> where it has only that (the browser build's libc++), so the
// routine code reads the same in both.

#if __has_include(<coroutine>)
#include <coroutine>
namespace mir {
using std::coroutine_handle;
using std::suspend_always;
using std::suspend_never;
}  // namespace mir
#else
#include <experimental/coroutine>
namespace mir {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace mir
#endif
