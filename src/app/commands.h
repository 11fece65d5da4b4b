#pragma once
// The subcommands of the `mirendal` command. Each `add...Command` declares its subcommand and
// options on the command line parser and returns the command; `run` is called when the
// subcommand was given and returns the process exit code: 0 success, 1 a check failed,
// 2 bad usage or unreadable input. JSON for programs goes to stdout; messages go to stderr.
//
// A new option is one line where its command declares the others; a new subcommand is one
// `add...Command` here and one line in main.cpp's list.

#include <functional>

namespace CLI {
class App;
}

namespace mir::app {

struct Command {
  CLI::App* parser = nullptr;  // the subcommand, owned by the top-level parser
  std::function<int()> run;
};

Command addPlayCommand(CLI::App& app);    // mirendal play ...
Command addLevelsCommand(CLI::App& app);  // mirendal levels ...
Command addSaveCommand(CLI::App& app);    // mirendal save ...
Command addBotCommand(CLI::App& app);     // mirendal bot ...
Command addOpenCommand(CLI::App& app);    // mirendal open [URL]
Command addServeCommand(CLI::App& app);   // mirendal serve ...
Command addStatsCommand(CLI::App& app);   // mirendal stats ...
Command addIconCommand(CLI::App& app);    // mirendal icon --size N --png FILE
Command addManualCommand(CLI::App& app);  // mirendal manual [--out FILE]

}  // namespace mir::app
