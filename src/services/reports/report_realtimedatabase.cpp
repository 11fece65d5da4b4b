/*
 * Builds a problem report from the typed text and the player record, and writes it as JSON under a
 * new database child. `onStart` sets the address and takes the root reference; `submitReport`
 * collects, sends and resets the form without waiting, and a continuation on the main thread shows
 * the outcome later. The attachment methods change `attachLastAttempt` and then call
 * `showAttachment`, which brings flag, button and caption into agreement with the replay file on
 * disk.
 */
#include "services/reports/report_realtimedatabase.h"

#include <iostream>

#include "platform/backend/replay.h"
#include "platform/codec/base64.h"
#include "platform/codec/json_writer.h"
#include "platform/engine/files.h"
#include "platform/tasks/task.h"
#include "progress/authored_json.h"
#include "progress/clamped_int.h"
#include "progress/save_data.h"
#include "services/analytics/data_analysis.h"
#include "services/client_access.h"

reportRealtimedatabase::report reportRealtimedatabase::report::of(const std::string& text,
                                                                  const PlayerData& record) {
  report r;
  r.reportData = text;
  r.maxLevelReached = record.maxLevelReached;
  // Added through `addClamped`, since a plain signed sum of two large counters could overflow.
  r.totalAdsWatched = addClamped(record.totalWatchedInterstitialAds, record.totalWatchedRewardAds);
  r.totalInter = record.totalWatchedInterstitialAds;
  r.totalReward = record.totalWatchedRewardAds;
  r.coins = record.TotalCoins;
  r.playedGames = record.numberOfPlayedGames;
  r.totalUsedKeys = record.totalUsedLifeKeys;
  return r;
}

std::string reportRealtimedatabase::report::toJson() const {
  mir::JsonWriter json;
  json.beginObject()
      .member("reportData", std::string_view(reportData))
      .member("maxLevelReached", maxLevelReached)
      .member("totalAdsWatched", totalAdsWatched)
      .member("totalInter", totalInter)
      .member("totalReward", totalReward)
      .member("coins", coins)
      .member("playedGames", playedGames)
      .member("totalUsedKeys", totalUsedKeys);
  if (!replay.empty()) json.member("replay", std::string_view(replay));
  json.endObject();
  return json.str();
}

std::string reportRealtimedatabase::databaseUrlSetting() {
  std::string error;
  std::optional<std::string> url = authored::settingText("reports.json", "databaseUrl", error);
  if (!url) {
    // Goes to the error stream because a static method has no component log. The caller gets an
    // empty address.
    std::cerr << "problem reports: " << error << "\n";
    return {};
  }
  return *url;
}

void reportRealtimedatabase::onStart() {
  myURL = databaseUrlSetting();
  mir::CloudDatabase& database = services::cloudDatabase(engine());
  // The address is set first, so that the root reference is taken from a database that already has
  // it.
  database.setDatabaseUrl(myURL);
  rootReference = database.rootReference();
}

void reportRealtimedatabase::submitReport() {
  if (!reportInputField) {
    log("NULL ERROR HANDELED CHECK IT OUT");
    return;
  }
  const std::string text = reportInputField->text();
  // Only a text of length zero stops here; blanks count as a report.
  if (text.empty()) return;
  if (!saveData::Instance) {
    log("NULL ERROR HANDELED CHECK IT OUT");
    return;
  }
  // Covers a submit that comes before `onStart` has taken a valid reference.
  if (!rootReference.valid()) rootReference = services::cloudDatabase(engine()).rootReference();
  report r = report::of(text, saveData::Instance->mData);
  bool replayTooLarge = false;
  if (attachLastAttempt && !engine().dataFolder().empty()) {
    // Read now, so the report carries the attempt the player saw last.
    if (const auto bytes = mir::lastAttemptReplay(engine().dataFolder())) {
      // The limit applies to the raw bytes, before encoding: 524288 bytes grow to 699052 base64
      // characters. A larger replay is left out, and the report still goes.
      if (bytes->size() <= kMaxAttachedReplayBytes) {
        r.replay = mir::base64Encode(*bytes);
      } else {
        replayTooLarge = true;
      }
    }
  }
  const std::string json = r.toJson();
  // `push` makes a new child for each report, so earlier ones are not overwritten.
  const mir::Task<void> write = rootReference.child(kReportsNode).push().setRawJsonValueAsync(json);
  // The notice follows the database's answer; the steps below do not wait for it.
  mir::Ref<mir::Text> notice = reportNotice;
  // Captures the notice and the flag but not `this`, as the answer may come after the component is
  // gone. A failed write is tested first, so the size notice appears only for a report that
  // arrived.
  write.then(engine().mainQueue(), [notice, replayTooLarge](const mir::Task<void>& task) {
    mir::setText(notice, !task.isCompleted() ? kNotSentNotice
                         : replayTooLarge    ? kSentWithoutReplayNotice
                                             : kSentNotice);
  });
  reportInputField->setText("");
  // Must be cleared before `showAttachment`, which picks the caption from it.
  attachLastAttempt = false;
  showAttachment();
  if (dataAnalysis::instance) dataAnalysis::instance->setSubmit_Report();
}

bool reportRealtimedatabase::hasLastAttempt() const {
  if (engine().dataFolder().empty()) return false;  // a run without a data folder keeps none
  std::error_code ec;
  // With the error code, a file system error gives false instead of an exception.
  return std::filesystem::is_regular_file(mir::lastAttemptReplayPath(engine().dataFolder()), ec);
}

void reportRealtimedatabase::showAttachment() {
  const bool available = hasLastAttempt();
  // Without a file the flag is forced off, so a `toggleAttachment` that just turned it on has no
  // effect.
  if (!available) attachLastAttempt = false;
  if (mir::Button* button = attachReplayButton.get()) button->setInteractable(available);
  mir::setText(attachReplayLabel, !available          ? kNothingToAttachLabel
                                  : attachLastAttempt ? kAttachOnLabel
                                                      : kAttachOffLabel);
}

void reportRealtimedatabase::prepareAttachment() {
  attachLastAttempt = false;
  showAttachment();
}

void reportRealtimedatabase::toggleAttachment() {
  attachLastAttempt = !attachLastAttempt;
  showAttachment();
}
