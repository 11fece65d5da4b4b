#pragma once
// What the browser build asks of its page (web/index.html, web/pre.js). Elsewhere these do
// nothing: the desktop's file system already keeps the data folder, and it opens addresses
// with its own opener.

#include <string>

namespace mir {

/// Writes the data folder back to the browser's storage (IndexedDB) after one of its files
/// was replaced (the browser build); otherwise nothing.
void persistDataFolder() noexcept;

/// Opens `address` in a new tab of the browser; false outside the browser build.
bool openInPage(const std::string& address);

}  // namespace mir
