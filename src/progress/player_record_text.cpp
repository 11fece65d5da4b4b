/*
 * Turns a player record into JSON or into readable lines by walking the layout tables, so no field
 * is named here. Both public functions loop over kRecordFields, and the type of each visited
 * member selects the overload: writeValue for JSON, appendText for lines. Lists run a second loop
 * of the same kind over their row's table. Nothing is kept between calls.
 */
#include "progress/player_record_text.h"

#include <type_traits>

#include "progress/player_record_layout.h"

using namespace record_layout;

namespace {

// ---- JSON ---------------------------------------------------------------------------------

void writeValue(mir::JsonWriter& w, const Text& text) {
  if (text) {
    w.value(*text);
  } else {
    w.null();
  }
}
void writeValue(mir::JsonWriter& w, int number) {
  w.value(number);
}
void writeValue(mir::JsonWriter& w, float number) {
  w.value(number);
}
void writeValue(mir::JsonWriter& w, bool flag) {
  w.value(flag);
}

// The scalar overloads must stay above this template. The nested writeValue call depends on the
// field's type, and argument-dependent lookup on those types does not reach this unnamed
// namespace.
template <class Row>
void writeValue(mir::JsonWriter& w, const std::optional<std::vector<Row>>& rows) {
  if (!rows) {
    w.null();
    return;
  }
  w.beginArray();
  for (const Row& row : *rows) {
    w.beginObject();
    for (const auto& field : RowLayout<Row>::fields)
      std::visit(
          [&](auto member) {
            w.key(field.name);
            writeValue(w, row.*member);
          },
          field.member);
    w.endObject();
  }
  w.endArray();
}

void writeValue(mir::JsonWriter& w, const BodyParts& parts) {
  if (!parts) {
    w.null();
    return;
  }
  w.beginObject();
  for (const auto& [key, collected] : *parts) w.member(key, collected);
  w.endObject();
}

// ---- readable text ------------------------------------------------------------------------

std::string scalarText(const Text& text) {
  // Absent text gives a bare null, while a present text reading null goes through the JSON string
  // form, so the two stay distinct.
  if (!text) return "null";
  std::string quoted;
  mir::appendJsonString(quoted, *text);
  return quoted;
}
std::string scalarText(int number) {
  return std::to_string(number);
}
std::string scalarText(float number) {
  return mir::formatFloatShortest(number);
}
std::string scalarText(bool flag) {
  return flag ? "true" : "false";
}

template <class Row>
void appendText(std::string& out, const std::optional<std::vector<Row>>& rows) {
  if (!rows) {
    out += "null\n";
    return;
  }
  // An absent list prints null, an empty one "0 rows" and a single one "1 row".
  out += std::to_string(rows->size()) + (rows->size() == 1 ? " row\n" : " rows\n");
  for (std::size_t i = 0; i < rows->size(); ++i) {
    out += "  [" + std::to_string(i) + "]";
    for (const auto& field : RowLayout<Row>::fields)
      std::visit(
          [&](auto member) {
            out += " " + std::string(field.name) + "=" + scalarText((*rows)[i].*member);
          },
          field.member);
    out += "\n";
  }
}

void appendText(std::string& out, const BodyParts& parts) {
  if (!parts) {
    out += "null\n";
    return;
  }
  out += std::to_string(parts->size()) + (parts->size() == 1 ? " entry\n" : " entries\n");
  // Wrapping the key in Text selects the text overload, so keys are escaped like other strings.
  for (const auto& [key, collected] : *parts)
    out += "  " + scalarText(Text(key)) + ": " + scalarText(collected) + "\n";
}

// Takes the scalar members only: for lists the more specialized template wins, and for the body
// parts the plain function does.
template <class T>
void appendText(std::string& out, const T& scalar) {
  out += scalarText(scalar) + "\n";
}

}  // namespace

std::string playerRecordJson(const PlayerData& record, mir::JsonLayout layout) {
  mir::JsonWriter w(layout);
  w.beginObject();
  for (const auto& field : kRecordFields)
    std::visit(
        [&](auto member) {
          w.key(field.name);
          writeValue(w, record.*member);
        },
        field.member);
  w.endObject();
  return w.str();
}

std::string playerRecordText(const PlayerData& record) {
  std::string out;
  for (const auto& field : kRecordFields)
    std::visit(
        [&](auto member) {
          out += std::string(field.name) + ": ";
          appendText(out, record.*member);
        },
        field.member);
  return out;
}
