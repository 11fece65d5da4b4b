#pragma once
// What the fuzz targets share: a check that stops the run loudly when a property fails, so the
// fuzzer (or the replay driver) reports it as a finding with the input that broke it.

#include <cstdio>
#include <cstdlib>

/// Aborts with `what` when `condition` is false; kept in optimised builds, unlike assert.
#define FUZZ_CHECK(condition, what)                                           \
  do {                                                                        \
    if (!(condition)) {                                                       \
      std::fprintf(stderr, "fuzz check failed: %s (%s)\n", what, #condition); \
      std::abort();                                                           \
    }                                                                         \
  } while (false)
