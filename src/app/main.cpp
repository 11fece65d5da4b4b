// The `mirendal` command: plays the game or runs its tools.

#include <iostream>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/options.h"
#include "platform/backend/replay.h"
#include "platform/codec/utf8.h"

namespace {

constexpr const char* kFooter =
    "Each command has --help. Exit codes: 0 success, 1 a check failed, 2 bad usage or input.";

// The deepest subcommand the command line reached, for naming it in messages.
const CLI::App* deepestParsed(const CLI::App& app) {
  for (const CLI::App* sub : app.get_subcommands())
    if (sub->parsed()) return deepestParsed(*sub);
  return &app;
}

std::string commandName(const CLI::App& app) {
  std::string name;
  for (const CLI::App* a = &app; a != nullptr; a = a->get_parent())
    name = a->get_name() + (name.empty() ? "" : " " + name);
  return name;
}

// One line for a parse error, in the words of this command rather than the parser's.
std::string describe(const CLI::ParseError& e) {
  std::string text = e.what();
  const std::string name = text.substr(0, text.find(':'));
  if (e.get_name() == "ArgumentMismatch") {
    if (text.find("missing") != std::string::npos) return name + " needs a value";
    if (text.find("At Most") != std::string::npos) return name + " is given more than once";
  }
  if (e.get_name() == "RequiredError" && text == "A subcommand is required") return "which tool?";
  // "--frames: wants a whole number ..." reads better as "--frames wants a whole number ...".
  if (e.get_name() == "ValidationError" && text.find(": ") == name.size())
    return name + " " + text.substr(name.size() + 2);
  return text;
}

// Extra arguments nothing took: an unknown option or a word out of place.
std::string describeExtra(const CLI::App& reached, const std::string& extra) {
  const std::string quoted = mir::printableExcerpt(extra);
  if (!extra.empty() && extra[0] == '-') return "unknown option '" + quoted + "'";
  if (!reached.get_subcommands({}).empty()) return "unknown tool '" + quoted + "'";
  return "unexpected argument '" + quoted + "'";
}

void allowExtras(CLI::App& app) {
  app.allow_extras();
  for (CLI::App* sub : app.get_subcommands({})) allowExtras(*sub);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app("Mirendal: a 2D action platformer, and its tools.", "mirendal");
  app.footer(kFooter);
  app.set_version_flag("--version", "mirendal " + std::string(mir::programVersion()),
                       "Print the version and exit");
  const std::vector<mir::app::Command> commands = {
      mir::app::addPlayCommand(app),
      mir::app::addLevelsCommand(app),
      mir::app::addSaveCommand(app),
      mir::app::addBotCommand(app),
      mir::app::addOpenCommand(app),
      mir::app::addServeCommand(app),
      mir::app::addStatsCommand(app),
      // The build draws the installed icons and writes the manual page with these two.
      mir::app::addIconCommand(app),
      mir::app::addManualCommand(app),
  };
  // Unknown words are reported by this command, in one line, naming the subcommand.
  allowExtras(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    const std::string name = commandName(*deepestParsed(app));
    std::cerr << name << ": " << mir::printableExcerpt(describe(e), 400) << " (see " << name
              << " --help)\n";
    return 2;
  }
  const CLI::App& reached = *deepestParsed(app);
  const std::vector<std::string> extras = app.remaining(true);
  if (&reached == &app) {
    if (!extras.empty() && extras.front() != "help") {
      std::cerr << "mirendal: unknown command '" << mir::printableExcerpt(extras.front()) << "'\n"
                << app.help();
      return 2;
    }
    if (extras.empty()) {
      std::cerr << app.help();
      return 2;
    }
    std::cout << app.help();
    return 0;
  }
  if (!extras.empty()) {
    std::cerr << commandName(reached) << ": " << describeExtra(reached, extras.front()) << " (see "
              << commandName(reached) << " --help)\n";
    return 2;
  }
  for (const mir::app::Command& command : commands) {
    if (!command.parser->parsed()) continue;
    try {
      return command.run();
    } catch (const std::exception& e) {
      std::cerr << commandName(*command.parser) << ": " << e.what() << "\n";
      return 2;
    }
  }
  return 2;
}
