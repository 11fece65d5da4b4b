#pragma once
// The manual page of the `mirendal` command, written from its command line parser: every
// subcommand with its description, usage, options and notes, so the page never falls behind
// the `--help` texts it is made of.

#include <string>

namespace CLI {
class App;
}

namespace mir::app {

/// The manual page (roff, man(7) macros, section 6) of the command `app` at `version`, dated
/// `date` (YYYY-MM-DD).
[[nodiscard]] std::string manualPage(const CLI::App& app, const std::string& version,
                                     const std::string& date);

/// Roff text for `text`: backslashes escaped, characters beyond ASCII as \[uXXXX], a line
/// that would start with a control character guarded, and a hyphen-minus a minus sign in a
/// word that starts with one (an option such as --data-dir) or everywhere when `minus` is set
/// (command and option names), a hyphen elsewhere.
[[nodiscard]] std::string roffText(const std::string& text, bool minus = false);

}  // namespace mir::app
