// `mirendal open [URL]`: hands a deep link to the running game, or starts the game with it;
// without a link it starts the game. The desktop entry (data/desktop/mirendal.desktop) runs
// it, from the applications menu and for links of the game's URL scheme.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/commands.h"
#include "app/data_folder.h"
#include "app/options.h"
#include "platform/clients/link_handover.h"
#include "platform/engine/files.h"
#include "progress/authored_json.h"

extern char** environ;

namespace mir::app {

namespace {

struct OpenOptions {
  std::string url;
  std::string dataDir;
};

/// The game's URL scheme: "urlScheme" of data/settings/links.json ("mirendal" without it).
std::string urlScheme() {
  std::string error;
  return authored::settingText("links.json", "urlScheme", error).value_or("mirendal");
}

// `mirendal play` with `extra` and the data folder asked for, as the words of a command line.
std::vector<std::string> playCommand(const OpenOptions& options, std::vector<std::string> extra) {
  std::vector<std::string> words = {"mirendal", "play"};
  words.insert(words.end(), extra.begin(), extra.end());
  if (!options.dataDir.empty()) {
    words.emplace_back("--data-dir");
    words.push_back(options.dataDir);
  }
  return words;
}

// The argument vector of `words` for exec and spawn (null-terminated; points into `words`).
std::vector<char*> argvOf(std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return argv;
}

// Without a link (the desktop entry started from the applications menu): becomes the game.
int startGame(const OpenOptions& options) {
  std::vector<std::string> words = playCommand(options, {});
  std::vector<char*> argv = argvOf(words);
  execv("/proc/self/exe", argv.data());
  std::cerr << "mirendal open: cannot start the game\n";
  return 1;
}

int runOpen(const OpenOptions& options) {
  if (options.url.empty()) return startGame(options);
  const std::string scheme = urlScheme();
  if (!LinkHandover::acceptableLink(options.url, scheme)) {
    std::cerr << "mirendal open: not a link of the game (" << scheme
              << ":... or an http(s) address, no blanks, at most 2048 bytes)\n";
    return 2;
  }
  const std::filesystem::path folder =
      options.dataDir.empty() ? defaultDataFolder() : std::filesystem::path(options.dataDir);
  if (LinkHandover::send(LinkHandover::socketPath(folder), options.url)) {
    std::cerr << "mirendal open: handed the link to the running game\n";
    return 0;
  }
  // A game that takes no links (a headless run) holds the folder: a second is not started.
  if (DataFolderLock::held(folder)) {
    std::cerr << "mirendal open: a game runs on the data folder " << folder.string()
              << " but takes no links; the link is not handed over\n";
    return 2;
  }
  // No game runs: start one with the link (without a shell; the link is one argument).
  std::vector<std::string> words = playCommand(options, {"--open-link", options.url});
  std::vector<char*> argv = argvOf(words);
  pid_t pid = 0;
  if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0) {
    std::cerr << "mirendal open: cannot start the game\n";
    return 1;
  }
  // The game is under way once it holds its data folder; one that ends first (a data folder
  // it cannot use, a broken installation) has said why, and its exit code is passed on.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid) {
      const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      if (code == 0) break;
      std::cerr << "mirendal open: the game started with the link ended with exit " << code << "\n";
      return code;
    }
    if (ended < 0 && errno != EINTR) break;
    if (DataFolderLock::held(folder)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::cerr << "mirendal open: started the game with the link\n";
  return 0;
}

}  // namespace

Command addOpenCommand(CLI::App& app) {
  auto options = std::make_shared<OpenOptions>();
  CLI::App* open = app.add_subcommand(
      "open",
      "hand a link of the game (mirendal:... or its share address) to the running game, or "
      "start the game with it; the game only logs it. Without a link it starts the game");
  open->add_option("URL", options->url, "the link");
  open->add_option("--data-dir", options->dataDir, "the persistent data folder of the game")
      ->check(pathName());
  return {open, [options] { return runOpen(*options); }};
}

}  // namespace mir::app
