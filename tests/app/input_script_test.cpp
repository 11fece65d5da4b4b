// The input script of a headless run (`mirendal play --inputs`): presses, releases and clicks of
// named controls, and text typed into a named text input (the rest of the line).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/play_session.h"

namespace {

using content::InputAction;
using content::parseInputScript;

// The actions come back ordered by time, not by line: the click at 1.5 is written first but ends
// up last, and the two at 0.5 keep their order in the script.
TEST(InputScript, TypeTakesTheRestOfTheLineAsItsText) {
  std::vector<InputAction> actions;
  std::string error;
  ASSERT_TRUE(
      parseInputScript("1.5 SendReportButton click\n"
                       "0.5 ReportInput type <b>bold</b>  two  blanks \r\n"
                       "0.5 ReportInput type   leading blanks after the first\n"
                       "1 ReportInput type x # the comment is not typed\n",
                       actions, error))
      << error;
  ASSERT_EQ(actions.size(), 4u);
  EXPECT_EQ(actions[0].kind, InputAction::Kind::Type);
  EXPECT_EQ(actions[0].control, "ReportInput");
  // The line ending \r\n is dropped, but the blank before it belongs to the text.
  EXPECT_EQ(actions[0].text, "<b>bold</b>  two  blanks ");
  // One blank separates `type` from its text. Three were written, so two remain.
  EXPECT_EQ(actions[1].text, "  leading blanks after the first");
  // The comment is cut at the #, and the blank before it stays.
  EXPECT_EQ(actions[2].text, "x ");
  EXPECT_DOUBLE_EQ(actions[2].time, 1.0);
  EXPECT_EQ(actions[3].kind, InputAction::Kind::Click);
  EXPECT_TRUE(actions[3].text.empty());
}

TEST(InputScript, LinesThatDoNotReadNameTheirLine) {
  const struct {
    const char* script;
    const char* error;
  } cases[] = {
      {"1 ReportInput type\n", "line 1: want"},
      {"1 ReportInput type \n", "line 1: want"},
      {"\n1 jump press now\n", "line 2: want"},
      {"1 jump\n", "line 1: want"},
      {"-1 ReportInput type x\n", "line 1: '-1' is not a time"},
      {"1 jump hold\n", "line 1: 'hold' is not press, release, click or type"},
  };
  for (const auto& c : cases) {
    std::vector<InputAction> actions;
    std::string error;
    EXPECT_FALSE(parseInputScript(c.script, actions, error)) << c.script;
    // rfind from position 0 can match only at the start, so the message must begin with the
    // expected text.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.script << " gave " << error;
  }
}

}  // namespace
