#pragma once
// Which online-service clients a run uses: the in-process ones ("local") or the game server's.

#include <filesystem>
#include <string>

namespace mir {

/// The rewarded-video stand-in's behaviour in play (the desktop has no ad network).
struct LocalAdsSetting {
  /// Share of load requests that bring a video, from 0 to 1.
  double fillRate = 1.0;
  /// The failed-to-load message of a load that brings no video.
  std::string noFillMessage = "No fill";
  /// When not empty, every load fails with this message (a broken ad network).
  std::string loadFailure;
  /// How long the sponsor screen stays up before the video counts as watched to its end.
  double videoSeconds = 5.0;
};

/// The services choice of a run: data/settings/services.json, member "services": "local" or
/// a server address ("http://127.0.0.1:8080"), and member "ads" for the video stand-in.
/// `mirendal play --services local|URL` overrides the member.
struct ServicesSetting {
  /// True for a run without a network: every client is an in-process stand-in.
  bool local = true;
  /// The game server's address when not local.
  std::string serverAddress;
  /// Member "ca_file": PEM file of the certificate authorities for an https server (empty: the
  /// system's store). Member "allow_plain_http": true lets http:// reach another machine.
  std::string caFile;
  bool allowPlainHttp = false;
  /// The rewarded-video stand-in (used in both cases: the server shows no videos).
  LocalAdsSetting ads;

  /// Reads `file`; a missing or unreadable file, or a bad value, gives "local" with a message
  /// in `error` (the game then runs offline, which it always can).
  static ServicesSetting read(const std::filesystem::path& file, std::string& error);
  /// The settings file of the content folder: data/settings/services.json.
  static std::filesystem::path settingsFile();

  /// Applies a "--services" value: "local" or an http(s) server address. False (and nothing
  /// changed) for anything else, with `error` saying why.
  bool choose(const std::string& value, std::string& error);
};

}  // namespace mir
