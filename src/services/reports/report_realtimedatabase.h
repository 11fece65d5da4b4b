#pragma once
// Problem reports: a free text from the player with a snapshot of the progress, stored as a
// new child under "UsersReports" in the cloud database.

#include <cstdint>
#include <string>

#include "platform/clients/cloud_database.h"
#include "platform/engine/engine.h"
#include "platform/ui/text.h"
#include "platform/ui/text_input.h"
#include "progress/player_data.h"

/// The problem-report screen's submit: builds one report from the input's text and the player
/// record, stores it under a new child of "UsersReports", clears the input and records
/// "Submited_Report". Nothing waits for the database; the optional notice line says later
/// whether the write arrived.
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

    /// The report of `text` with the record's values now.
    static report of(const std::string& text, const PlayerData& record);
    /// The JSON object of the report (members in declared order).
    [[nodiscard]] std::string toJson() const;
  };

  static constexpr const char* kReportsNode = "UsersReports";
  static constexpr const char* kSentNotice = "Thank you, your report was sent";
  static constexpr const char* kNotSentNotice = "The report could not be sent";

  /// Where the player types the report.
  mir::Ref<mir::TextInput> reportInputField;
  /// Where the screen says whether the last report arrived (optional).
  mir::Ref<mir::Text> reportNotice;

  /// Sets the database address and takes the root reference.
  void onStart() override;
  /// Builds, stores and counts one report; an empty text sends nothing.
  void submitReport();

  /// The database address setting (data/settings/reports.json, member "databaseUrl").
  [[nodiscard]] static std::string databaseUrlSetting();

 private:
  std::string myURL;
  mir::DatabaseReference rootReference;
};
