// must(): the value of a Result in a test. An error is first reported as a
// test failure, so that the log names it before taking the value stops the
// test.
#pragma once

#include <gtest/gtest.h>

#include <utility>

#include "drive/core/result.h"

namespace drive::testing {

template <class T>
T must(Result<T> r) {
  if (!r.ok()) ADD_FAILURE() << r.error().to_string();
  return std::move(r).value();
}
inline void must(Status s) {
  if (!s.ok()) ADD_FAILURE() << s.error().to_string();
}

}  // namespace drive::testing
