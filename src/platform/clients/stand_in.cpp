/*
 * Gives each answer a string literal, so the returned pointer stays valid for the whole run.
 */
#include "platform/clients/stand_in.h"

namespace mir {

const char* answerName(Answer answer) noexcept {
  switch (answer) {
    case Answer::Success:
      return "success";
    case Answer::Failure:
      return "failure";
    case Answer::Cancellation:
      return "cancellation";
    case Answer::Slowness:
      return "slowness";
    case Answer::BadBytes:
      return "bad bytes";
  }
  // Reached only by a value outside the enumerators.
  return "?";
}

}  // namespace mir
