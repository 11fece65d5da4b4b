#pragma once
// Problem reports: a free text from the player with a snapshot of the progress, stored as a
// new child under "UsersReports" in the cloud database; the player may attach the replay of
// the last attempt.

#include <cstdint>
#include <string>

#include "platform/clients/cloud_database.h"
#include "platform/engine/engine.h"
#include "platform/ui/button.h"
#include "platform/ui/text.h"
#include "platform/ui/text_input.h"
#include "progress/player_data.h"

/// The problem-report screen's submit: builds one report from the input's text and the player
/// record, stores it under a new child of "UsersReports", clears the input and records
/// "Submited_Report". Nothing waits for the database; the optional notice line says later
/// whether the write arrived.
///
/// The attachment switch is off whenever the panel opens and after every send: the replay
/// carries the player's whole save and every input of the attempt, more than the text they
/// typed, so it goes only with a report the player chose to attach it to.
class reportRealtimedatabase : public mir::Component {
  MIR_COMPONENT(reportRealtimedatabase)
 public:
  /// One report, stored as JSON with these members in this order.
  struct report {
    std::string reportData;
    std::int32_t maxLevelReached = 0;
    std::int32_t totalAdsWatched = 0;
    std::int32_t totalInter = 0;
    std::int32_t totalReward = 0;
    std::int32_t coins = 0;
    std::int32_t playedGames = 0;
    std::int32_t totalUsedKeys = 0;
    /// The attached replay file in base64; empty: none attached.
    std::string replay;

    /// The report of `text` with the record's values now.
    static report of(const std::string& text, const PlayerData& record);
    /// The JSON object of the report (members in declared order; "replay" only when one is
    /// attached).
    [[nodiscard]] std::string toJson() const;
  };

  static constexpr const char* kReportsNode = "UsersReports";
  static constexpr const char* kSentNotice = "Thank you, your report was sent";
  static constexpr const char* kNotSentNotice = "The report could not be sent";
  static constexpr const char* kSentWithoutReplayNotice =
      "Thank you, your report was sent without the replay: it is too large";
  static constexpr const char* kAttachOffLabel = "Attach my last attempt: off";
  static constexpr const char* kAttachOnLabel = "Attach my last attempt: on";
  static constexpr const char* kNothingToAttachLabel = "No attempt to attach yet";
  /// The largest replay a report carries (the server's limit, once decoded).
  static constexpr std::size_t kMaxAttachedReplayBytes = 512u * 1024u;

  /// Where the player types the report.
  mir::Ref<mir::TextInput> reportInputField;
  /// Where the screen says whether the last report arrived (optional).
  mir::Ref<mir::Text> reportNotice;
  /// The switch that attaches the last attempt's replay, and its caption (optional).
  mir::Ref<mir::Button> attachReplayButton;
  mir::Ref<mir::Text> attachReplayLabel;
  /// The next report carries the last attempt's replay.
  bool attachLastAttempt = false;

  /// Sets the database address and takes the root reference.
  void onStart() override;
  /// Builds, stores and counts one report; an empty text sends nothing.
  void submitReport();
  /// The panel opens: the switch is off, and not interactable while there is no attempt.
  void prepareAttachment();
  /// The switch was clicked: attaches the last attempt or not (nothing without an attempt).
  void toggleAttachment();

  /// The database address setting (data/settings/reports.json, member "databaseUrl").
  [[nodiscard]] static std::string databaseUrlSetting();

 private:
  [[nodiscard]] bool hasLastAttempt() const;
  void showAttachment();

  std::string myURL;
  mir::DatabaseReference rootReference;
};
