/*
 * Checks a bounded queue of JSON records that is mirrored in a file with one record per line, and
 * the setting that picks local services or a server. The queue tests push records, then compare
 * what the queue holds and often the exact bytes on disk, in places opening a second queue on the
 * same path to stand for a later run. The fixture gives each test its own temporary folder and
 * deletes it afterwards; the setting tests use it only for that folder.
 */
#include "platform/clients/event_queue.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <string>

#include "platform/clients/services_setting.h"
#include "support/game_instances.h"

namespace mir {
namespace {

// Reads in binary so that the comparisons see the exact bytes, newlines included. A file that
// can't be opened gives an empty string, which then fails the comparison instead of throwing.
std::string readAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class EventQueueTest : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_ = test::makeTempFolder("event-queue");
  // Initialised from folder_, so it must stay declared after it. The sub folder isn't created
  // here: the queue has to make it on its first write.
  std::filesystem::path file_ = folder_ / "sub" / "queue.jsonl";
};

TEST_F(EventQueueTest, RecordsWaitInTheFileInOrderAndSurviveARestart) {
  {
    EventQueue queue(file_, 10);
    EXPECT_TRUE(queue.push(R"({"n":1})"));
    EXPECT_TRUE(queue.push(R"({"n":2})"));
    EXPECT_TRUE(queue.push("{\"n\":\n3}"));  // A newline inside a record is flattened.
  }
  EXPECT_EQ(readAll(file_), "{\"n\":1}\n{\"n\":2}\n{\"n\": 3}\n");
  EventQueue again(file_, 10);
  EXPECT_EQ(again.all(), (std::vector<std::string>{R"({"n":1})", R"({"n":2})", R"({"n": 3})"}));
  EXPECT_EQ(again.front(2), (std::vector<std::string>{R"({"n":1})", R"({"n":2})"}));
  // Removing two of three leaves one line. The file is compared straight after the call, so the
  // removal must reach the disk at once.
  again.dropFront(2);
  EXPECT_EQ(readAll(file_), "{\"n\": 3}\n");
  EXPECT_FALSE(std::filesystem::exists(file_.string() + ".tmp"));
}

TEST_F(EventQueueTest, AFullQueueDropsTheOldestAndStaysBounded) {
  EventQueue queue(file_, 3);
  // Five records meet a bound of three: n=4 pushes out n=1 and n=5 pushes out n=2, which gives the
  // dropped count of 2.
  for (int i = 1; i <= 5; ++i) queue.push("{\"n\":" + std::to_string(i) + "}");
  EXPECT_EQ(queue.size(), 3u);
  EXPECT_EQ(queue.dropped(), 2u);
  EXPECT_EQ(readAll(file_), "{\"n\":3}\n{\"n\":4}\n{\"n\":5}\n");
  // A file left longer than the bound by another build is cut to the newest records.
  EventQueue smaller(file_, 2);
  EXPECT_EQ(smaller.all(), (std::vector<std::string>{R"({"n":4})", R"({"n":5})"}));
}

TEST_F(EventQueueTest, DamagedLinesAndATornLastLineAreSkipped) {
  std::filesystem::create_directories(file_.parent_path());
  // Two good lines stand among text that isn't a record, an empty line and a last record cut off
  // before its brace and newline. Plain appending after that tail would join the next record to it
  // as {"n":3{"n":4}.
  std::ofstream(file_, std::ios::binary) << "{\"n\":1}\nnot a record\n\n{\"n\":2}\n{\"n\":3";
  EventQueue queue(file_, 10);
  EXPECT_EQ(queue.all(), (std::vector<std::string>{R"({"n":1})", R"({"n":2})"}));
  queue.push(R"({"n":4})");  // The first write after damage rewrites the file clean.
  EXPECT_EQ(readAll(file_), "{\"n\":1}\n{\"n\":2}\n{\"n\":4}\n");
}

TEST_F(EventQueueTest, DropSentKeepsRecordsThatArrivedOrWereCutMeanwhile) {
  EventQueue queue(file_, 3);
  queue.push(R"({"n":1})");
  queue.push(R"({"n":2})");
  const std::vector<std::string> batch = queue.front(2);
  queue.push(R"({"n":3})");
  queue.push(R"({"n":4})");  // The bound drops n=1 while the batch is under way.
  // The queue now holds 2, 3 and 4, and the batch is 1 and 2. Dropping two records by count would
  // lose n=3, which was never sent; matching against the batch removes n=2 alone.
  queue.dropSent(batch);
  EXPECT_EQ(queue.all(), (std::vector<std::string>{R"({"n":3})", R"({"n":4})"}));
}

TEST_F(EventQueueTest, DropSentDropsExactlyTheBatchNotAnEqualRecordAfterIt) {
  EventQueue queue(file_, 10);
  for (const char* r : {R"({"r":0})", R"({"r":1})", R"({"r":2})", R"({"r":1})"}) queue.push(r);
  // front(3) is r=0, r=1, r=2. Removing every record equal to a batch member would also take the
  // second r=1, which hasn't been sent.
  queue.dropSent(queue.front(3));
  EXPECT_EQ(queue.all(), (std::vector<std::string>{R"({"r":1})"}));
  EXPECT_EQ(readAll(file_), "{\"r\":1}\n");
}

TEST_F(EventQueueTest, AQueueFileThatIsNotARegularFileIsNeitherReadNorWritten) {
  std::filesystem::create_directories(file_.parent_path());
  const struct {
    const char* name;
    // Returns void because ASSERT_EQ leaves its function with a plain return.
    std::function<void()> make;
  } cases[] = {
      {"pipe", [&] { ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0); }},
      {"link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", file_); }},
      {"folder", [&] { std::filesystem::create_directory(file_); }},
      {"too long",
       [&] {
         std::ofstream(file_) << "{}\n";
         std::filesystem::resize_file(file_, kEventQueueMaxFileBytes + 1);  // sparse
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(file_);
    c.make();
    // symlink_status looks at the link itself and not at its target, so a link replaced by an
    // ordinary file would show up in the comparison below.
    const auto before = std::filesystem::symlink_status(file_).type();
    EventQueue queue(file_, 10);  // a pipe would block here, /dev/zero never end
    EXPECT_NE(queue.fileProblem().find(file_.string()), std::string::npos);
    EXPECT_EQ(queue.size(), 0u);
    EXPECT_TRUE(queue.push(R"({"n":1})"));
    queue.dropSent(queue.front(1));
    queue.push(R"({"n":2})");
    EXPECT_EQ(queue.all(), (std::vector<std::string>{R"({"n":2})"}));
    EXPECT_EQ(std::filesystem::symlink_status(file_).type(), before);
  }
}

TEST_F(EventQueueTest, AQueueWithoutAFileLivesInMemory) {
  EventQueue queue({}, 2);
  queue.push(R"({"n":1})");
  EXPECT_EQ(queue.size(), 1u);
  EXPECT_TRUE(queue.file().empty());
}

// ---- the services setting ----

TEST_F(EventQueueTest, TheServicesSettingChoosesLocalOrAServerAndReadsTheVideoStandIn) {
  const auto file = folder_ / "services.json";
  // The temporary stream closes at the end of the statement, so the text is written out before
  // read opens the file.
  std::ofstream(file) << R"({"services":"http://127.0.0.1:9000",
    "ads":{"fillRate":0.5,"videoSeconds":3,"noFillMessage":"none","loadFailure":"broken"}})";
  std::string error;
  ServicesSetting setting = ServicesSetting::read(file, error);
  EXPECT_EQ(error, "");
  EXPECT_FALSE(setting.local);
  EXPECT_EQ(setting.serverAddress, "http://127.0.0.1:9000");
  EXPECT_EQ(setting.ads.fillRate, 0.5);
  EXPECT_EQ(setting.ads.videoSeconds, 3.0);
  EXPECT_EQ(setting.ads.noFillMessage, "none");
  EXPECT_EQ(setting.ads.loadFailure, "broken");
  EXPECT_EQ(setting.caFile, "");
  EXPECT_FALSE(setting.allowPlainHttp);

  // The transport's settings: a CA file for the server's certificate, plain http allowed.
  std::ofstream(file) << R"({"services":"https://game.example.org","ca_file":"/etc/ca.pem",
    "allow_plain_http":true})";
  setting = ServicesSetting::read(file, error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(setting.caFile, "/etc/ca.pem");
  EXPECT_TRUE(setting.allowPlainHttp);
  std::ofstream(file) << R"({"services":"https://game.example.org","allow_plain_http":"yes"})";
  setting = ServicesSetting::read(file, error);
  EXPECT_NE(error.find("allow_plain_http"), std::string::npos) << error;
  EXPECT_FALSE(setting.allowPlainHttp);
  // Cleared so that the text found after the refused choice can only come from choose.
  error.clear();

  EXPECT_TRUE(setting.choose("local", error));
  EXPECT_TRUE(setting.local);
  EXPECT_FALSE(setting.choose("file:///etc/passwd", error));
  EXPECT_TRUE(setting.local);  // A refused value changes nothing.
  EXPECT_NE(error.find("neither \"local\""), std::string::npos);
}

TEST_F(EventQueueTest, AMissingOrBadServicesSettingRunsLocally) {
  const struct {
    const char* text;  // nullptr: no file
  } cases[] = {{nullptr}, {"not json"}, {R"({"services":"ftp://x"})"}, {R"({"services":3})"}};
  for (const auto& c : cases) {
    const auto file = folder_ / "bad.json";
    std::filesystem::remove(file);
    if (c.text != nullptr) std::ofstream(file) << c.text;
    std::string error;
    const ServicesSetting setting = ServicesSetting::read(file, error);
    EXPECT_TRUE(setting.local) << (c.text ? c.text : "(none)");
    EXPECT_NE(error.find("the services run locally"), std::string::npos) << error;
  }
  std::string error;
  // The settings file that ServicesSetting itself names must parse without an error and select
  // local.
  const ServicesSetting shipped = ServicesSetting::read(ServicesSetting::settingsFile(), error);
  EXPECT_EQ(error, "");
  EXPECT_TRUE(shipped.local);
}

}  // namespace
}  // namespace mir
