/*
 * Loads a run's choice of services from JSON, starting from the defaults and replacing only
 * members that pass their checks. Problems come back as text in `error`, beside a setting the
 * caller can still use. The file's "services" member goes through `choose`, so it accepts the same
 * values as a direct call.
 */
#include "platform/clients/services_setting.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/clients/http_client.h"
#include "platform/engine/files.h"

namespace mir {

std::filesystem::path ServicesSetting::settingsFile() {
  return contentFolder() / "settings" / "services.json";
}

bool ServicesSetting::choose(const std::string& value, std::string& error) {
  if (value == "local") {
    local = true;
    serverAddress.clear();
    return true;
  }
  // Checked before either field is assigned, so a rejected value leaves the earlier choice in
  // place.
  if (!HttpClient::validBaseAddress(value)) {
    error = "'" + value + "' is neither \"local\" nor an http:// or https:// server address";
    return false;
  }
  local = false;
  serverAddress = value;
  return true;
}

ServicesSetting ServicesSetting::read(const std::filesystem::path& file, std::string& error) {
  ServicesSetting setting;
  std::string text;
  if (!readFile(file, text)) {
    error = file.string() + ": cannot be read; the services run locally";
    return setting;
  }
  const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
  // With exceptions turned off, malformed text parses to a discarded value, which is not an object
  // either, so this one test covers both cases.
  if (!json.is_object()) {
    error = file.string() + ": not a JSON object; the services run locally";
    return setting;
  }
  if (auto it = json.find("services"); it != json.end()) {
    std::string reason;
    // `choose` runs only for a string; for other types `reason` stays empty and the message falls
    // back to "not a text".
    if (!it->is_string() || !setting.choose(it->get<std::string>(), reason))
      error = file.string() +
              ": \"services\": " + (reason.empty() ? std::string("not a text") : reason) +
              "; the services run locally";
  }
  if (auto it = json.find("ca_file"); it != json.end()) {
    if (it->is_string())
      setting.caFile = it->get<std::string>();
    else
      error = file.string() + ": \"ca_file\" must be a file name";
  }
  if (auto it = json.find("allow_plain_http"); it != json.end()) {
    if (it->is_boolean())
      setting.allowPlainHttp = it->get<bool>();
    else
      error = file.string() + ": \"allow_plain_http\" must be true or false";
  }
  if (auto ads = json.find("ads"); ads != json.end() && ads->is_object()) {
    auto number = [&](const char* name, double& out, double low, double high) {
      auto it = ads->find(name);
      if (it == ads->end()) return;
      // The type test comes first because get<double>() throws on a non-number. Both bounds are
      // allowed: a fillRate of 1 passes, while 1.5 is reported and leaves the default 1.0.
      if (!it->is_number() || !std::isfinite(it->get<double>()) || it->get<double>() < low ||
          it->get<double>() > high) {
        error = file.string() + ": \"ads\"." + name + " must be a number from " +
                std::to_string(low) + " to " + std::to_string(high);
        return;
      }
      out = it->get<double>();
    };
    auto textMember = [&](const char* name, std::string& out) {
      auto it = ads->find(name);
      // A missing or non-text member keeps the default without a message.
      if (it != ads->end() && it->is_string()) out = it->get<std::string>();
    };
    number("fillRate", setting.ads.fillRate, 0.0, 1.0);
    number("videoSeconds", setting.ads.videoSeconds, 0.0, 600.0);
    textMember("noFillMessage", setting.ads.noFillMessage);
    textMember("loadFailure", setting.ads.loadFailure);
  }
  return setting;
}

}  // namespace mir
