// The `mirendal` command: plays the game or runs its tools.

#include <charconv>
#include <cstdio>
#include <iostream>
#include <string>

#include "app/commands.h"

namespace mir::app {

bool hasFlag(const Args& args, const std::string& flag) {
  for (const auto& a : args)
    if (a == flag) return true;
  return false;
}

std::string flagValue(const Args& args, const std::string& flag, const std::string& fallback) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == flag) return args[i + 1];
  return fallback;
}

bool parseInt(const std::string& text, long long& out) {
  if (text.empty()) return false;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(first, last, out);
  return ec == std::errc() && ptr == last;
}

}  // namespace mir::app

namespace {

void printUsage(std::FILE* to) {
  std::fputs(
      "usage: mirendal <command> [options]\n"
      "\n"
      "commands:\n"
      "  play     play the game (a window; --headless runs without one)\n"
      "  levels   level tools: params, generate, rebuild, check, show\n"
      "  save     save-file tools: inspect, defaults, stress\n"
      "\n"
      "Each command has --help. Exit codes: 0 success, 1 a check failed, 2 bad usage or input.\n",
      to);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    printUsage(stderr);
    return 2;
  }
  const std::string command = argv[1];
  mir::app::Args args(argv + 2, argv + argc);
  if (command == "--help" || command == "-h" || command == "help") {
    printUsage(stdout);
    return 0;
  }
  try {
    if (command == "play") return mir::app::runPlay(args);
    if (command == "levels") return mir::app::runLevels(args);
    if (command == "save") return mir::app::runSave(args);
  } catch (const std::exception& e) {
    std::cerr << "mirendal " << command << ": " << e.what() << "\n";
    return 2;
  }
  std::cerr << "mirendal: unknown command '" << command << "'\n";
  printUsage(stderr);
  return 2;
}
