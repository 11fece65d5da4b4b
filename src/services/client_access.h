#pragma once
// The online-service clients of a running game: those of the run's client set (the stand-ins
// of a local run or a test, or the clients of the game server), and otherwise
// the offline stand-in of each, so a component always has a client to talk to.

#include "platform/clients/ads_client.h"
#include "platform/clients/auth_client.h"
#include "platform/clients/cloud_database.h"
#include "platform/clients/game_services_client.h"
#include "platform/clients/push_client.h"
#include "platform/clients/share_sheet.h"

namespace mir {
class Engine;
}

namespace services {

/// The rewarded-video ads client. Offline: the in-process one (the desktop has no ad network).
mir::AdsClient& adsClient(mir::Engine& engine);
/// The game-services account. Offline: no remembered account (the silent sign-in fails); an
/// interactive sign-in makes an account in memory for the run.
mir::GameServicesClient& gameServicesClient(mir::Engine& engine);
/// The authentication client. Offline: signs any credential in, in memory.
mir::AuthClient& authClient(mir::Engine& engine);
/// The push-message client. Offline: no messages arrive.
mir::PushClient& pushClient(mir::Engine& engine);
/// The deep-link client. Offline: links handed over in process only.
mir::DeepLinkClient& deepLinkClient(mir::Engine& engine);
/// The cloud database. Offline: writes are kept in memory.
mir::CloudDatabase& cloudDatabase(mir::Engine& engine);
/// The share sheet: the engine's clipboard.
mir::ShareSheet& shareSheet(mir::Engine& engine);

}  // namespace services
