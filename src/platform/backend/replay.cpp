/*
 * Records a run's inputs and frame lengths, stores them as JSON text and plays them back.
 * ReplayRecorder stamps each input with the engine clock's frame number, and encodeReplay writes
 * the inputs together with the starting state. decodeReplay checks names, ranges and frame order,
 * and ReplayPlayer relies on those checks. Call prepare() before run(), so that the recorded
 * screen and settings are in place; run() then posts each frame's events before running that frame
 * with its recorded length. The clock's frame count is what ties the two sides together.
 */
#include "platform/backend/replay.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

#include "platform/backend/backend.h"
#include "platform/backend/quit_signals.h"
#include "platform/backend/settings.h"
#include "platform/engine/engine.h"
#include "platform/engine/files.h"
#include "platform/ui/button.h"
#include "platform/ui/text_input.h"

#ifndef MIR_VERSION
// Used when the build defines no version; checkReplayVersion compares this text like any other.
#define MIR_VERSION "unknown"
#endif

namespace mir {

namespace {

using nlohmann::json;

// Stored as the "format" member. decodeReplay turns away any other value, so changing this makes
// existing replays unreadable.
constexpr std::string_view kFormat = "mirendal replay";
// A day of frames at 1000 frames a second: more than any run the command allows.
constexpr std::uint64_t kMaxFrames = 24ull * 60 * 60 * 1000;
// Screen sizes a replay may set, in pixels.
constexpr double kMaxScreen = 65536.0;

struct KindName {
  ReplayEvent::Kind kind;
  std::string_view name;
};
// Both directions use this table: kindName when writing, readEvent when reading. A kind left out
// here would be written as "?" and then refused as unknown.
constexpr KindName kKinds[] = {
    {ReplayEvent::Kind::Key, "key"},
    {ReplayEvent::Kind::Press, "press"},
    {ReplayEvent::Kind::Release, "release"},
    {ReplayEvent::Kind::Click, "click"},
    {ReplayEvent::Kind::Text, "text"},
    {ReplayEvent::Kind::Erase, "erase"},
    {ReplayEvent::Kind::FocusLost, "focusLost"},
    {ReplayEvent::Kind::Screen, "screen"},
    {ReplayEvent::Kind::Level, "level"},
    {ReplayEvent::Kind::Caught, "caught"},
};

std::string_view kindName(ReplayEvent::Kind kind) {
  for (const KindName& k : kKinds)
    if (k.kind == kind) return k.name;
  return "?";
}

// The save may hold any byte values, which a JSON string cannot carry as they are. The high half
// comes first: the byte 0x4F becomes "4f".
std::string hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    // A plain char may be negative, and shifting it would then give an index outside the digits.
    const auto b = static_cast<unsigned char>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 0xFu];
  }
  return out;
}

// Lower case only, as hex() writes it: "4f" reads, "4F" does not.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Empty text is valid and gives empty bytes, which is not the same as a null record. After a bad
// digit `out` holds the bytes read so far, so use it only on true.
bool unhex(const std::string& text, std::string& out) {
  if (text.size() % 2 != 0) return false;
  out.clear();
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = hexDigit(text[i]);
    const int lo = hexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>((hi << 4) | lo);
  }
  return true;
}

// The JSON library keeps whole numbers as signed or unsigned, so both forms are taken as long as
// the value is not negative. A number with a fraction part, even 3.0, is refused. `out` is already
// written when the value exceeds `max`, so check the result first.
bool readCount(const json& j, std::uint64_t max, std::uint64_t& out) {
  if (!j.is_number_unsigned() && !(j.is_number_integer() && j.get<std::int64_t>() >= 0))
    return false;
  out = j.get<std::uint64_t>();
  return out <= max;
}

bool readInt(const json& j, int& out) {
  if (!j.is_number_integer()) return false;
  // Large values are compared as unsigned before any conversion. Read as a signed number,
  // 18446744073709551615 would become -1 and pass the range test below.
  if (j.is_number_unsigned()) {
    if (j.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
      return false;
    out = static_cast<int>(j.get<std::uint64_t>());
    return true;
  }
  const auto v = j.get<std::int64_t>();
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
  out = static_cast<int>(v);
  return true;
}

bool readSize(const json& w, const json& h, Vec2& out) {
  if (!w.is_number() || !h.is_number()) return false;
  const double x = w.get<double>();
  const double y = h.get<double>();
  // Tested as doubles, before narrowing to float; both ends, 0 and 65536, are allowed.
  if (!(x >= 0.0 && x <= kMaxScreen && y >= 0.0 && y <= kMaxScreen)) return false;
  out = {static_cast<float>(x), static_cast<float>(y)};
  return true;
}

bool readEvent(const json& j, std::uint64_t frames, ReplayEvent& out, std::string& why) {
  // The size test must come first, since the items are then read by index. Frames count from 0: in
  // a replay of 100 frames, readCount lets 100 through and the test after it refuses it, so 99 is
  // the last valid frame.
  if (!j.is_array() || j.size() < 2 || !readCount(j[0], frames, out.frame) || out.frame >= frames ||
      !j[1].is_string()) {
    why = "want [frame, kind, ...] with a frame of the replay";
    return false;
  }
  const std::string& kind = j[1].get_ref<const std::string&>();
  bool known = false;
  for (const KindName& k : kKinds)
    if (k.name == kind) {
      out.kind = k.kind;
      known = true;
    }
  if (!known) {
    why = "unknown kind '" + kind + "'";
    return false;
  }
  // Reads item `i` as a string. The bounds test matters because indexing a const JSON array past
  // its end is undefined.
  const auto text = [&](std::size_t i, std::string& into) {
    if (i >= j.size() || !j[i].is_string()) return false;
    into = j[i].get<std::string>();
    return true;
  };
  bool ok = false;
  // The exact number of items the kind takes, frame and kind included. The test after the switch
  // refuses an event with items left over as well as one that is too short.
  std::size_t want = 2;
  switch (out.kind) {
    case ReplayEvent::Kind::Key:
      want = 4;
      // The key name has to be known here, because ReplayPlayer::apply unwraps the result of
      // keyFromName without testing it.
      ok = text(2, out.name) && keyFromName(out.name).has_value() && j.size() > 3 &&
           j[3].is_boolean();
      if (ok) out.down = j[3].get<bool>();
      break;
    case ReplayEvent::Kind::Press:
    case ReplayEvent::Kind::Release:
    case ReplayEvent::Kind::Click:
    case ReplayEvent::Kind::Erase:
      want = 3;
      ok = text(2, out.name) && !out.name.empty();
      break;
    case ReplayEvent::Kind::Text:
      want = 4;
      // The path of the target must not be empty, but the typed text may be.
      ok = text(2, out.name) && !out.name.empty() && text(3, out.text);
      break;
    case ReplayEvent::Kind::Caught:
      want = 4;
      // Only these two device names pass, since apply takes every name other than "key" for the
      // controller.
      ok = text(2, out.name) && (out.name == "key" || out.name == "pad") && text(3, out.text);
      break;
    case ReplayEvent::Kind::FocusLost:
      ok = true;
      break;
    case ReplayEvent::Kind::Screen:
      want = 4;
      // The length is tested before the items are used, as j[2] and j[3] are handed over directly.
      ok = j.size() == 4 && readSize(j[2], j[3], out.size);
      break;
    case ReplayEvent::Kind::Level:
      want = 3;
      ok = j.size() == 3 && readInt(j[2], out.level);
      break;
  }
  if (!ok || j.size() != want) {
    why = "a '" + kind + "' event does not read";
    return false;
  }
  return true;
}

}  // namespace

std::string_view programVersion() noexcept {
  return MIR_VERSION;
}

// Sums the run lengths: runs of 100 and 20 frames give 120.
std::uint64_t Replay::frameCount() const noexcept {
  std::uint64_t total = 0;
  for (const auto& [count, seconds] : frameSeconds) total += count;
  return total;
}

// The items of each event must keep the order and number that readEvent expects, for example [12,
// "key", "jump", true]. A missing save is written as null, while missing controls or options are
// left out altogether; decodeReplay makes the same distinction.
std::string encodeReplay(const Replay& r) {
  json events = json::array();
  for (const ReplayEvent& e : r.events) {
    json item = json::array({e.frame, kindName(e.kind)});
    switch (e.kind) {
      case ReplayEvent::Kind::Key:
        item.push_back(e.name);
        item.push_back(e.down);
        break;
      case ReplayEvent::Kind::Press:
      case ReplayEvent::Kind::Release:
      case ReplayEvent::Kind::Click:
      case ReplayEvent::Kind::Erase:
        item.push_back(e.name);
        break;
      case ReplayEvent::Kind::Text:
      case ReplayEvent::Kind::Caught:
        item.push_back(e.name);
        item.push_back(e.text);
        break;
      case ReplayEvent::Kind::FocusLost:
        break;
      case ReplayEvent::Kind::Screen:
        item.push_back(e.size.x);
        item.push_back(e.size.y);
        break;
      case ReplayEvent::Kind::Level:
        item.push_back(e.level);
        break;
    }
    events.push_back(std::move(item));
  }
  json frames = json::array();
  for (const auto& [count, seconds] : r.frameSeconds)
    frames.push_back(json::array({count, seconds}));
  json out = json::object();
  out["format"] = kFormat;
  out["version"] = r.version;
  out["seed"] = r.seed;
  out["level"] = r.level;
  out["window"] = r.window;
  out["screen"] = json::array({r.screen.x, r.screen.y});
  out["record"] = r.record ? json(hex(*r.record)) : json(nullptr);
  out["attemptStart"] = r.attemptStart;
  // Parsed again so that the settings nest as JSON objects instead of one escaped string.
  // decodeReplay dumps them back to text for their own readers.
  if (r.controls) out["controls"] = json::parse(r.controls->toJson());
  if (r.options) out["options"] = json::parse(r.options->toJson());
  out["frames"] = std::move(frames);
  out["events"] = std::move(events);
  // Invalid UTF-8 in a name or a typed text is written as U+FFFD rather than failing the save.
  return out.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

// `out` is a complete replay on true and an empty one on false: it is reset at the start, and
// fail() resets it again once members have been filled in. The frames are read before attemptStart
// and the events, because both are checked against their total.
bool decodeReplay(std::string_view text, Replay& out, std::string& error) {
  out = Replay{};
  if (text.size() > kMaxReplayBytes) {
    error = "larger than a replay can be";
    return false;
  }
  // With exceptions off, malformed text gives a discarded value, which is not an object and so
  // fails the next test.
  const json j = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object() || !j.contains("format") || j["format"] != kFormat) {
    error = "not a Mirendal replay";
    return false;
  }
  const auto fail = [&](const std::string& why) {
    error = why;
    out = Replay{};
    return false;
  };
  // Gives null for a missing member, so each caller decides whether that is an error. Indexing a
  // const JSON object by a missing name would be undefined.
  const auto member = [&](const char* name) -> const json* {
    const auto it = j.find(name);
    return it == j.end() ? nullptr : &*it;
  };
  const json* version = member("version");
  if (version == nullptr || !version->is_string()) return fail("the replay names no version");
  out.version = version->get<std::string>();
  const json* seed = member("seed");
  if (seed == nullptr || !readCount(*seed, std::numeric_limits<std::uint64_t>::max(), out.seed))
    return fail("\"seed\" must be a whole number of 0 or more");
  const json* level = member("level");
  if (level == nullptr || !readInt(*level, out.level) || out.level < -1)
    return fail("\"level\" must be a level number or -1");
  const json* window = member("window");
  if (window == nullptr || !window->is_boolean()) return fail("\"window\" must be true or false");
  out.window = window->get<bool>();
  const json* screen = member("screen");
  if (screen == nullptr || !screen->is_array() || screen->size() != 2 ||
      !readSize((*screen)[0], (*screen)[1], out.screen))
    return fail("\"screen\" must be [width, height]");
  const json* record = member("record");
  if (record == nullptr || !(record->is_null() || record->is_string()))
    return fail("\"record\" must be the save in hexadecimal or null");
  if (record->is_string()) {
    std::string bytes;
    if (!unhex(record->get_ref<const std::string&>(), bytes))
      return fail("\"record\" is not hexadecimal");
    out.record = std::move(bytes);
  }
  const json* frames = member("frames");
  if (frames == nullptr || !frames->is_array()) return fail("\"frames\" must be a list");
  std::uint64_t total = 0;
  for (const json& run : *frames) {
    std::uint64_t count = 0;
    // A run of 0 frames is refused; the recorder starts every run at 1.
    if (!run.is_array() || run.size() != 2 || !readCount(run[0], kMaxFrames, count) || count == 0 ||
        !run[1].is_number())
      return fail("\"frames\" must hold [count, seconds] pairs");
    const double seconds = run[1].get<double>();
    if (!std::isfinite(seconds) || seconds < 0.0 || seconds > 3600.0)
      return fail("a frame's length must be 0 to 3600 seconds");
    total += count;
    // Tested after each addition. One count is at most 86,400,000, so the total cannot overflow
    // before the test stops it, and the list that ReplayPlayer expands stays bounded.
    if (total > kMaxFrames) return fail("the replay holds more frames than a run can");
    out.frameSeconds.emplace_back(count, seconds);
  }
  const json* attempt = member("attemptStart");
  // A start equal to the total is accepted: the attempt was marked after the last recorded frame,
  // and attemptFrames then gives 0. The value -1 means that no attempt was marked. Signed and
  // unsigned values are tested apart, so that no negative number is compared with the unsigned
  // total.
  if (attempt == nullptr || !attempt->is_number_integer() ||
      (attempt->is_number_unsigned() ? attempt->get<std::uint64_t>() > total
                                     : attempt->get<std::int64_t>() < -1))
    return fail("\"attemptStart\" must be a frame of the replay or -1");
  out.attemptStart = attempt->is_number_unsigned()
                         ? static_cast<std::int64_t>(attempt->get<std::uint64_t>())
                         : attempt->get<std::int64_t>();
  std::string unread;  // what the settings' own readers say: the replay names the member
  if (const json* controls = member("controls")) {
    Bindings b;
    if (!controls->is_object() || !Bindings::fromJson(controls->dump(), b, unread))
      return fail("\"controls\" are not the controls of a controls file");
    out.controls = std::move(b);
  }
  if (const json* options = member("options")) {
    PlayerSettings s;
    if (!options->is_object() || !PlayerSettings::fromJson(options->dump(), s, unread))
      return fail("\"options\" are not the options of a settings file");
    out.options = s;
  }
  const json* events = member("events");
  if (events == nullptr || !events->is_array()) return fail("\"events\" must be a list");
  out.events.reserve(events->size());
  for (std::size_t i = 0; i < events->size(); ++i) {
    ReplayEvent e;
    std::string why;
    // Passing the total makes an event beyond the last frame fail. Messages number the events from
    // 1.
    if (!readEvent((*events)[i], total, e, why))
      return fail("event " + std::to_string(i + 1) + ": " + why);
    // Several events may share a frame, and they keep their order. Going back is refused because
    // run() walks the list once with a single index, so an earlier frame placed later would be
    // applied too late.
    if (!out.events.empty() && e.frame < out.events.back().frame)
      return fail("event " + std::to_string(i + 1) + ": frames must not go back");
    out.events.push_back(std::move(e));
  }
  return true;
}

// The texts must be equal; no version counts as older, newer or compatible.
bool checkReplayVersion(const Replay& replay, std::string& error) {
  if (replay.version == programVersion()) return true;
  error = "a replay of Mirendal " + replay.version + ", and this is " +
          std::string(programVersion()) + ": replays play back only on the version that wrote them";
  return false;
}

// The kind and size of the file are checked before it is opened, so a folder or a pipe is never
// read and an oversized file is not loaded into memory. A link to a regular file is accepted,
// since status() follows links. Every error is prefixed with the path.
bool readReplayFile(const std::filesystem::path& file, Replay& out, std::string& error) {
  std::error_code ec;
  const auto status = std::filesystem::status(file, ec);
  if (ec || !std::filesystem::is_regular_file(status)) {
    error = file.string() + ": " +
            (std::filesystem::exists(status) ? "not a regular file" : "no such file");
    return false;
  }
  const auto size = std::filesystem::file_size(file, ec);
  if (ec || size > kMaxReplayBytes) {
    error = file.string() + ": " + (ec ? "cannot be read" : "larger than a replay can be");
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // A file that did not open ends up here: its stream has failed without reaching an end. An empty
  // file passes and is turned away by decodeReplay.
  if (!in && !in.eof()) {
    error = file.string() + ": cannot be read";
    return false;
  }
  if (!decodeReplay(text.str(), out, error)) {
    error = file.string() + ": " + error;
    return false;
  }
  return true;
}

bool writeReplayFile(const std::filesystem::path& file, const Replay& replay, std::string& error,
                     FileAccess access) {
  return writeOutputFile(file, encodeReplay(replay), error, access);
}

std::filesystem::path lastAttemptReplayPath(const std::filesystem::path& dataFolder) {
  return dataFolder / "replays" / "last_attempt.replay";
}

// Returns the file's bytes undecoded. A missing, oversized or unreadable file gives nothing, with
// no reason reported.
std::optional<std::string> lastAttemptReplay(const std::filesystem::path& dataFolder,
                                             std::size_t maxBytes) {
  const auto file = lastAttemptReplayPath(dataFolder);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec || size > maxBytes) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (!in && !in.eof()) return std::nullopt;
  return bytes.str();
}

// The recorder and findByPath both build names here, so the two sides match. Parents "Menu" and
// name "Start" give "Menu/Start"; an object without parents gives just its name.
std::string replayPath(const Object& object) {
  const std::string parents = object.parentPath();
  return parents.empty() ? object.name() : parents + "/" + object.name();
}

// ---- recording ----------------------------------------------------------------------------

ReplayRecorder::ReplayRecorder(const Engine& engine, int level, bool window,
                               std::optional<std::string> record)
    : engine_(engine) {
  // The starting state is copied at this point, so a later change of size has to arrive through
  // screen(). Without a Settings service the controls and options stay unset, and prepare() falls
  // back to the defaults.
  replay_.version = std::string(programVersion());
  replay_.seed = engine.config().seed;
  replay_.level = level;
  replay_.window = window;
  replay_.screen = engine.screenSize();
  replay_.record = std::move(record);
  if (const Settings* settings = engine.service<Settings>()) {
    replay_.controls = settings->bindings();
    replay_.options = settings->values();
  }
}

// Equal lengths in a row share one pair: three frames of 1/60 and one of 1/30 become {3, 1/60},
// {1, 1/30}. Another 1/60 after that starts a new pair, which keeps the order of the frames.
void ReplayRecorder::frame(double seconds) {
  auto& runs = replay_.frameSeconds;
  // Compared bit for bit: a run holds frames of exactly one length.
  if (!runs.empty() && runs.back().second == seconds)
    ++runs.back().first;
  else
    runs.emplace_back(1, seconds);
  // Called after the length is stored, so the hook sees a recording that includes this frame.
  if (afterFrame) afterFrame();
}

// Overwrites the event's frame with the clock's current count. Call it while the clock still shows
// the frame the input belongs to; as the count grows, the events end up in the order decodeReplay
// demands.
void ReplayRecorder::add(ReplayEvent event) {
  event.frame = engine_.clock().frameCount();
  replay_.events.push_back(std::move(event));
}

void ReplayRecorder::key(Key key, bool down) {
  ReplayEvent e;
  e.kind = ReplayEvent::Kind::Key;
  e.name = std::string(keyName(key));
  e.down = down;
  add(std::move(e));
}

// `kind` has to be one that carries nothing but a path, since no other field is filled in.
void ReplayRecorder::button(ReplayEvent::Kind kind, const Object& object) {
  ReplayEvent e;
  e.kind = kind;
  e.name = replayPath(object);
  add(std::move(e));
}

// `typed` is only the added part, not the whole content: playback appends it to what the input
// holds.
void ReplayRecorder::text(const Object& input, std::string typed) {
  ReplayEvent e;
  e.kind = ReplayEvent::Kind::Text;
  e.name = replayPath(input);
  e.text = std::move(typed);
  add(std::move(e));
}

void ReplayRecorder::caught(Device device, const std::string& name) {
  ReplayEvent e;
  e.kind = ReplayEvent::Kind::Caught;
  // The device goes into `name` and the key or button into `text`, the layout readEvent expects of
  // this kind.
  e.name = device == Device::Keyboard ? "key" : "pad";
  e.text = name;
  add(std::move(e));
}

void ReplayRecorder::erase(const Object& input) {
  ReplayEvent e;
  e.kind = ReplayEvent::Kind::Erase;
  e.name = replayPath(input);
  add(std::move(e));
}

void ReplayRecorder::focusLost() {
  ReplayEvent e;
  e.kind = ReplayEvent::Kind::FocusLost;
  add(std::move(e));
}

void ReplayRecorder::screen(Vec2 size) {
  ReplayEvent e;
  e.kind = ReplayEvent::Kind::Screen;
  e.size = size;
  add(std::move(e));
}

void ReplayRecorder::level(int level) {
  ReplayEvent e;
  e.kind = ReplayEvent::Kind::Level;
  e.level = level;
  add(std::move(e));
}

// Each call replaces the last mark, so the latest attempt is the one kept.
void ReplayRecorder::markAttemptStart() {
  replay_.attemptStart = static_cast<std::int64_t>(engine_.clock().frameCount());
}

// ---- playback -----------------------------------------------------------------------------

ReplayPlayer::ReplayPlayer(Backend& backend, const Replay& replay,
                           std::function<void(int)> startLevel)
    : backend_(backend), replay_(replay), startLevel_(std::move(startLevel)) {
  // Expands the runs to one entry per frame, so that run() finds a length by frame number: {3,
  // 1/60}, {1, 1/30} becomes four entries.
  seconds_.reserve(static_cast<std::size_t>(replay.frameCount()));
  for (const auto& [count, seconds] : replay.frameSeconds)
    seconds_.insert(seconds_.end(), static_cast<std::size_t>(count), seconds);
}

void ReplayPlayer::prepare() {
  Engine& engine = backend_.engine();
  engine.setScreenSize(replay_.screen);
  // Options or controls the replay lacks are replaced by the defaults, not left at the values the
  // settings hold now.
  Settings& settings = Settings::of(engine);
  settings.adopt(replay_.options.value_or(PlayerSettings{}),
                 replay_.controls.value_or(Bindings::defaults()));
}

bool ReplayPlayer::finished() const noexcept {
  // The count is also the index of the next frame, so with 120 lengths the replay is finished at
  // 120. This needs an engine whose clock was at 0 when playback began.
  return backend_.engine().clock().frameCount() >= seconds_.size();
}

// With a start of 300 and the clock at 450 this gives 150; up to frame 300, or with no attempt
// marked, it gives 0.
std::int64_t ReplayPlayer::attemptFrames() const noexcept {
  if (replay_.attemptStart < 0) return 0;
  const auto now = static_cast<std::int64_t>(backend_.engine().clock().frameCount());
  return now > replay_.attemptStart ? now - replay_.attemptStart : 0;
}

namespace {

// The first active object with `path` that has a T.
template <class T>
T* findByPath(Engine& engine, const std::string& path) {
  // The path is compared last because building it makes a new string for each object. When several
  // objects share a path, the first in the engine's order wins.
  for (Object* o : engine.allObjects())
    if (o->activeInHierarchy())
      if (T* t = o->get<T>(); t != nullptr && replayPath(*o) == path) return t;
  return nullptr;
}

}  // namespace

// Keys, buttons, text, focus and caught bindings are posted to the engine for its input phase,
// while screen and level changes act at once. The posted functions run after this one has
// returned, so they capture copies and refs, never `e`.
void ReplayPlayer::apply(const ReplayEvent& e) {
  Engine& engine = backend_.engine();
  switch (e.kind) {
    case ReplayEvent::Kind::Key: {
      Input* input = &Input::of(engine);
      const Key key = *keyFromName(e.name);
      const bool down = e.down;
      engine.postInput([input, key, down] { input->setKey(key, down); });
      break;
    }
    case ReplayEvent::Kind::Press:
    case ReplayEvent::Kind::Release:
    case ReplayEvent::Kind::Click: {
      // Looked up now but used later: the ref turns null if the button is destroyed in between,
      // which is why the posted function tests it again.
      Ref<Button> button = findByPath<Button>(engine, e.name);
      if (!button) break;  // as when it was recorded: the event found nothing when it ran
      const ReplayEvent::Kind kind = e.kind;
      engine.postInput([button, kind] {
        Button* b = button.get();
        if (b == nullptr) return;
        if (kind == ReplayEvent::Kind::Press)
          b->press();
        else if (kind == ReplayEvent::Kind::Release)
          b->release();
        else
          b->click();
      });
      break;
    }
    case ReplayEvent::Kind::Text: {
      Ref<TextInput> target = findByPath<TextInput>(engine, e.name);
      std::string typed = e.text;
      engine.postInput([target, typed] {
        // Reads the text when it runs, so "ab" and "c" posted for one frame add up to "abc".
        if (TextInput* t = target.get()) t->setText(t->text() + typed);
      });
      break;
    }
    case ReplayEvent::Kind::Erase: {
      // No test for a missing target is needed here; the posted function finds the ref null and
      // does nothing.
      Ref<TextInput> target = findByPath<TextInput>(engine, e.name);
      engine.postInput([target] {
        if (TextInput* t = target.get()) {
          std::string text = t->text();
          eraseLastCharacter(text);
          t->setText(std::move(text));
        }
      });
      break;
    }
    case ReplayEvent::Kind::FocusLost: {
      Input* input = &Input::of(engine);
      engine.postInput([input] { input->loseFocus(); });
      break;
    }
    case ReplayEvent::Kind::Screen:
      // Set directly, so the new size is in place before this frame's posted input runs.
      engine.setScreenSize(e.size);
      break;
    case ReplayEvent::Kind::Level:
      // Without a callback the event is passed over and the current level goes on.
      if (startLevel_) startLevel_(e.level);
      break;
    case ReplayEvent::Kind::Caught: {
      Settings* settings = &Settings::of(engine);
      const Device device = e.name == "key" ? Device::Keyboard : Device::Controller;
      std::string name = e.text;
      engine.postInput([settings, device, name] { settings->deliver(device, name); });
      break;
    }
  }
}

// Returns the number of frames run by this call. It ends when the engine quits, a quit signal
// arrives, the lengths run out or the backend reports an end. nextEvent_ is kept between calls, so
// a later call does not apply events twice.
std::int64_t ReplayPlayer::run(bool pace) {
  Engine& engine = backend_.engine();
  std::int64_t ran = 0;
  while (!engine.hasQuit() && !quitSignalled()) {
    const std::uint64_t frame = engine.clock().frameCount();
    if (frame >= seconds_.size()) break;
    // Comes before the frame is run, because the events must be posted by the time its input phase
    // starts. An event for an earlier frame is still applied instead of blocking those behind it.
    while (nextEvent_ < replay_.events.size() && replay_.events[nextEvent_].frame <= frame)
      apply(replay_.events[nextEvent_++]);
    if (!backend_.pollInput()) break;
    // The length returned is dropped: the frame below gets the recorded one, with or without
    // pacing, so that the run does not depend on the machine's speed.
    if (pace) (void)backend_.nextFrameSeconds();
    if (!backend_.runFrame(seconds_[static_cast<std::size_t>(frame)])) {
      // The frame that ended the run was still run, so it counts.
      ++ran;
      break;
    }
    ++ran;
  }
  return ran;
}

}  // namespace mir
