#pragma once
// Sharing a text with other applications: a send request with extras, as a phone's share sheet
// takes it. On a desktop the text goes to the clipboard for the player to paste.

#include <string>
#include <utility>
#include <vector>

#include "platform/engine/clipboard.h"

namespace mir {

/// The values of the share request's constants.
inline constexpr const char* kActionSend = "android.intent.action.SEND";
inline constexpr const char* kExtraSubject = "android.intent.extra.SUBJECT";
inline constexpr const char* kExtraText = "android.intent.extra.TEXT";

/// One share request.
struct ShareRequest {
  std::string action;
  std::string type;
  /// Extras in the order they were put.
  std::vector<std::pair<std::string, std::string>> extras;
  std::string chooserTitle;

  /// The value of extra `name`, or "".
  [[nodiscard]] std::string extra(const std::string& name) const {
    for (const auto& [key, value] : extras)
      if (key == name) return value;
    return {};
  }
};

/// Where a share request goes.
class ShareSheet {
 public:
  virtual ~ShareSheet() = default;
  /// Hands the request on; false when nothing could take it.
  virtual bool share(const ShareRequest& request) = 0;
};

/// The desktop's share: the text extra goes to the engine's clipboard (looked up at each share,
/// so a clipboard the window installs later is the one used).
class ClipboardShareSheet final : public ShareSheet {
 public:
  explicit ClipboardShareSheet(Engine& engine) : engine_(engine) {}
  bool share(const ShareRequest& request) override {
    const std::string text = request.extra(kExtraText);
    return !text.empty() && clipboardOf(engine_).setText(text);
  }

 private:
  Engine& engine_;
};

}  // namespace mir
