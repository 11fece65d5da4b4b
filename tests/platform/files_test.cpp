// The data folder, addresses handed to the system, and local time text.

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "platform/engine/files.h"

namespace {

TEST(Files, DataFolderFollowsXdgDataHome) {
  const char* old = std::getenv("XDG_DATA_HOME");
  const std::string saved = old != nullptr ? old : "";
  setenv("XDG_DATA_HOME", "/tmp/xdg-test", 1);
  EXPECT_EQ(mir::defaultDataFolder(), std::filesystem::path("/tmp/xdg-test/mirendal"));
  if (old != nullptr)
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
}

TEST(Files, OnlyWebAndMailAddressesAreHandedToTheSystem) {
  for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "", "; rm -rf ~",
                              "/usr/bin/xterm", "ftp://example.com"})
    EXPECT_FALSE(mir::openAddress(address)) << address;
}

TEST(Files, LocalDateTimeTextHasAFixedShape) {
  EXPECT_TRUE(std::regex_match(mir::localDateTimeText(),
                               std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})")));
}

}  // namespace
