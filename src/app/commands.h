#pragma once
// The subcommands of the `mirendal` command. Each returns the process exit code:
// 0 success, 1 a check failed, 2 bad usage or unreadable input.
// JSON for programs goes to stdout; messages go to stderr.

#include <string>
#include <vector>

namespace mir::app {

using Args = std::vector<std::string>;

int runPlay(const Args& args);    // mirendal play ...
int runLevels(const Args& args);  // mirendal levels ...
int runSave(const Args& args);    // mirendal save ...

/// True when `args` holds `flag`.
bool hasFlag(const Args& args, const std::string& flag);
/// The value after `flag` ("--seed 3"), or `fallback`.
std::string flagValue(const Args& args, const std::string& flag, const std::string& fallback = "");
/// Parses a whole decimal number; false on anything else (no partial numbers).
bool parseInt(const std::string& text, long long& out);

}  // namespace mir::app
