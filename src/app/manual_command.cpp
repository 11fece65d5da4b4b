// `mirendal manual [--out FILE]`: the manual page, made from the command line parser. The build
// writes it and installs it as mirendal(6).

#include "app/manual_command.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/options.h"
#include "platform/backend/replay.h"

namespace mir::app {

namespace {

// The next code point of UTF-8 `text` at `i` (advancing `i`); a byte that starts no valid
// sequence stands for itself.
char32_t nextCodePoint(const std::string& text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char first = byte(i);
  // The number of continuation bytes the lead byte promises. A byte from 0x80 to 0xBF leads
  // nothing, keeps 0 here and is returned as itself.
  int extra = 0;
  char32_t point = first;
  if (first >= 0xF0 && first < 0xF8) {
    extra = 3;
    point = first & 0x07u;
  } else if (first >= 0xE0) {
    extra = 2;
    point = first & 0x0Fu;
  } else if (first >= 0xC0) {
    extra = 1;
    point = first & 0x1Fu;
  }
  // The last byte of the sequence is at `i + extra`, so a sequence cut off by the end of the text
  // is caught here, before the loop reads past it.
  if (first < 0x80 || extra == 0 || i + static_cast<std::size_t>(extra) >= text.size()) {
    ++i;
    return first;
  }
  for (int k = 1; k <= extra; ++k) {
    const unsigned char next = byte(i + static_cast<std::size_t>(k));
    if ((next & 0xC0u) != 0x80u) {
      // Only the lead byte is used up, so the byte that broke the sequence is read afresh by the
      // next call.
      ++i;
      return first;
    }
    // Each continuation byte adds six bits: 0xC3 0xA9 starts as 3 and becomes 3 << 6 | 0x29 =
    // 0xE9.
    point = (point << 6) | (next & 0x3Fu);
  }
  i += static_cast<std::size_t>(extra) + 1;
  return point;
}

// A line of nothing but blanks comes back empty, which is how writeProse recognises a paragraph
// break.
std::string trimmed(const std::string& line) {
  const auto from = line.find_first_not_of(" \t");
  if (from == std::string::npos) return "";
  return line.substr(from, line.find_last_not_of(" \t") - from + 1);
}

// Prose of a description or note: lines as they are (roff fills them), a blank line a new
// paragraph.
void writeProse(std::ostream& out, const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  bool blank = false;
  bool any = false;
  while (std::getline(lines, line)) {
    line = trimmed(line);
    if (line.empty()) {
      // Blank lines before the first text set nothing, and a run of them sets the same flag again.
      // The .PP waits for the next line of text, so blank lines at the end write none.
      blank = any;
      continue;
    }
    if (blank) out << ".PP\n";
    blank = false;
    any = true;
    // The line is trimmed because roff breaks the output at a line that starts with a space.
    // Escaping line by line lets roffText see each start as the start of its own text.
    out << roffText(line) << "\n";
  }
}

// "N" for a type "INT:N", "PATH" for "TEXT:PATH", the type itself without a name after it.
std::string valueName(const CLI::Option& option) {
  const std::string type = option.get_type_name();
  const auto colon = type.find(':');
  return colon == std::string::npos ? type : type.substr(colon + 1);
}

// Walks up to the root and puts each name in front: "open" becomes "mirendal open".
std::string commandPath(const CLI::App& app) {
  std::string path;
  for (const CLI::App* a = &app; a != nullptr; a = a->get_parent())
    path = a->get_name() + (path.empty() ? "" : " " + path);
  return path;
}

// Help and version belong to the whole program. manualPage describes them once under OPTIONS, so
// the commands' own lists leave them out.
bool listed(const CLI::App& app, const CLI::Option* option) {
  return option != app.get_help_ptr() && option != app.get_version_ptr();
}

// Writes one .SS section: usage line, description, positionals, options, the names of the
// subcommands and the note. The subcommands' own sections follow, depth first. `open` gets the
// usage line "mirendal open [options] [URL]", the brackets marking a positional that is not
// required.
void writeCommand(std::ostream& out, const CLI::App& app) {
  std::vector<const CLI::Option*> options;
  std::vector<const CLI::Option*> positionals;
  // An option that can also be given by position still has a long or short name, and so is listed
  // among the options.
  for (const CLI::Option* o : app.get_options()) {
    if (!listed(app, o)) continue;
    (o->get_positional() && o->get_lnames().empty() && o->get_snames().empty() ? positionals
                                                                               : options)
        .push_back(o);
  }
  // Called with a filter, CLI11 goes through every defined subcommand; without one it returns
  // those parsed on this command line. An empty group hides a command from the help, and here from
  // the page with all below it.
  const std::vector<const CLI::App*> subs =
      app.get_subcommands([](const CLI::App* s) { return !s->get_group().empty(); });

  out << ".SS " << roffText(commandPath(app), true) << "\n";
  out << "\\fB" << roffText(commandPath(app), true) << "\\fR";
  if (!options.empty()) out << " [\\fIoptions\\fR]";
  for (const CLI::Option* p : positionals) {
    const std::string name = "\\fI" + roffText(p->get_name(true), true) + "\\fR";
    out << " " << (p->get_required() ? name : "[" + name + "]");
  }
  if (!subs.empty()) out << " \\fIcommand\\fR";
  // The .br ends the usage line; without it roff would fill the description into the same line.
  out << "\n.br\n";
  writeProse(out, app.get_description());
  for (const CLI::Option* o : positionals) {
    out << ".TP\n\\fI" << roffText(o->get_name(true), true) << "\\fR\n";
    writeProse(out, o->get_description());
  }
  for (const CLI::Option* o : options) {
    std::string names;
    for (const std::string& s : o->get_snames()) names += (names.empty() ? "" : ", ") + ("-" + s);
    for (const std::string& l : o->get_lnames()) names += (names.empty() ? "" : ", ") + ("--" + l);
    out << ".TP\n\\fB" << roffText(names, true) << "\\fR";
    if (o->get_type_size() > 0) out << " \\fI" << roffText(valueName(*o), true) << "\\fR";
    out << "\n";
    std::string text = o->get_description();
    // A description that mentions its default anywhere, as "start level N once the menu is up
    // (default 1)" does, is left alone, so the value is not given twice.
    if (!o->get_default_str().empty() && o->get_type_size() > 0 &&
        text.find("default") == std::string::npos)
      text += " (default: " + o->get_default_str() + ")";
    // CLI11 records an exclusion on both options, so --window and --fullscreen name each other
    // although only one of them declares it.
    std::string excluded;
    for (const CLI::Option* other : o->get_excludes())
      excluded += (excluded.empty() ? "" : ", ") + other->get_name();
    // The full stop is added only when a sentence follows: "open a window, not full screen"
    // becomes "open a window, not full screen. Not with --fullscreen."
    if ((o->get_required() || !excluded.empty()) && !text.empty() && text.back() != '.')
      text += ".";
    if (o->get_required()) text += " Required.";
    if (!excluded.empty()) text += " Not with " + excluded + ".";
    writeProse(out, text);
  }
  if (!subs.empty()) {
    out << ".PP\nCommands:";
    for (std::size_t i = 0; i < subs.size(); ++i)
      out << (i == 0 ? " " : ", ") << "\\fB" << roffText(subs[i]->get_name(), true) << "\\fR";
    out << ".\n";
  }
  // A note inherited from the command above is written there once.
  const CLI::App* parent = app.get_parent();
  // CLI11 copies the parent's footer into a subcommand when it is created, so an equal text counts
  // as inherited. A command that sets its own, as `play` does, has it written.
  if (!app.get_footer().empty() && (parent == nullptr || parent->get_footer() != app.get_footer()))
    out << ".PP\n", writeProse(out, app.get_footer());
  for (const CLI::App* sub : subs) writeCommand(out, *sub);
}

// Both stay empty unless given: an empty `out` sends the page to stdout, an empty `date` leaves
// the date field of .TH empty.
struct ManualOptions {
  std::string out;
  std::string date;
};

}  // namespace

// Works in one pass and looks back at the end of `out` to tell where a line or word begins, so the
// tests for '-', '.' and '\'' depend on what was already written.
std::string roffText(const std::string& text, bool minus) {
  std::string out;
  std::size_t i = 0;
  bool option = false;  // in a word that starts with '-', such as --data-dir: all minus signs
  while (i < text.size()) {
    const char32_t c = nextCodePoint(text, i);
    if (c == ' ' || c == '\t' || c == '\n') option = false;
    // With `minus` unset, "a-b --c-d" becomes "a-b \-\-c\-d": the first hyphen stands inside a
    // word, the later ones in a word that began with one.
    if (c == '-' && (out.empty() || out.back() == ' ' || out.back() == '(' || out.back() == '\n'))
      option = true;
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-' && (minus || option)) {
      out += "\\-";
    } else if (c >= 0x80) {
      // The longest code has six hex digits, ten characters with its frame, and fits with the
      // terminator.
      char code[16];
      std::snprintf(code, sizeof code, "\\[u%04X]", static_cast<unsigned>(c));
      out += code;
    } else if ((c == '.' || c == '\'') && (out.empty() || out.back() == '\n')) {
      // roff reads a line starting with '.' or '\'' as a request and would drop the text; \&
      // prints nothing and moves the character off the start.
      out += "\\&";
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The fixed passages are already roff and go out as they stand, since roffText would turn their
// backslashes into \e. Text taken from the parser goes through writeProse or roffText.
std::string manualPage(const CLI::App& app, const std::string& version, const std::string& date) {
  std::ostringstream out;
  out << ".TH MIRENDAL 6 \"" << date << "\" \"mirendal " << roffText(version) << "\" \"Games\"\n";
  out << ".nh\n";  // option names are never hyphenated
  out << ".SH NAME\nmirendal \\- a 2D action platformer in ancient Egypt, and its tools\n";
  out << ".SH SYNOPSIS\n\\fBmirendal\\fR \\fIcommand\\fR [\\fIoptions\\fR]\n.br\n"
         "\\fBmirendal \\-\\-version\\fR\n.br\n\\fBmirendal \\-\\-help\\fR\n";
  out << ".SH DESCRIPTION\n";
  writeProse(out, app.get_description());
  out << ".PP\n\\fBmirendal play\\fR opens the game window on the menu. The other commands are "
         "the tools of the game's designers, testers and server operators. Every command "
         "takes \\fB\\-\\-help\\fR.\n";
  out << ".SH OPTIONS\n.TP\n\\fB\\-h\\fR, \\fB\\-\\-help\\fR\nPrint the help of the command "
         "and exit.\n.TP\n\\fB\\-\\-version\\fR\nPrint the version and exit.\n";
  out << ".SH COMMANDS\n";
  for (const CLI::App* sub :
       app.get_subcommands([](const CLI::App* s) { return !s->get_group().empty(); }))
    writeCommand(out, *sub);
  out << ".SH FILES\n"
         ".TP\n\\fI~/.local/share/mirendal\\fR\n"
         "The persistent data folder (\\fI$XDG_DATA_HOME/mirendal\\fR when XDG_DATA_HOME is "
         "set): the player's record \\fIplayerData.data\\fR, the window's size "
         "(\\fIwindow.json\\fR), the options screen's choices (\\fIsettings.json\\fR) and "
         "controls (\\fIcontrols.json\\fR), and the last attempt's replay. "
         "\\fB\\-\\-data\\-dir\\fR names another.\n"
         ".TP\n\\fI/usr/share/mirendal\\fR\n"
         "The game's content: the levels' layout records, the tables and the settings. The "
         "program looks for it at \\fI../share/mirendal\\fR beside the folder it was started "
         "from, so an installation unpacked anywhere finds its own.\n";
  out << ".SH ENVIRONMENT\n"
         ".TP\n\\fBMIRENDAL_CONTENT_DIR\\fR\nThe content folder to use instead of the "
         "installed one.\n"
         ".TP\n\\fBXDG_DATA_HOME\\fR\nWhere the persistent data folder is made.\n"
         ".TP\n\\fBDISPLAY\\fR, \\fBWAYLAND_DISPLAY\\fR\nWithout either, \\fBmirendal play\\fR "
         "runs headless.\n";
  out << ".SH EXIT STATUS\n0 success, 1 a check failed, 2 bad usage or unreadable input; "
         "each command's notes say more.\n";
  return out.str();
}

Command addManualCommand(CLI::App& app) {
  // CLI11 fills these fields while parsing, after this function has returned, and the returned
  // action reads them later; sharing ownership keeps them alive for both.
  auto options = std::make_shared<ManualOptions>();
  CLI::App* manual = app.add_subcommand(
      "manual", "write the manual page of this command (roff, section 6) to stdout or a file");
  manual->add_option("--out", options->out, "write the page to this file")->check(pathName());
  manual->add_option("--date", options->date, "the page's date, YYYY-MM-DD (default: none)");
  // The page is built when the command runs, so commands added after this one are in it too. `app`
  // must outlive the returned action.
  const CLI::App* root = &app;
  return {manual, [options, root] {
            const std::string page =
                manualPage(*root, std::string(programVersion()), options->date);
            if (options->out.empty()) {
              std::cout << page;
              return 0;
            }
            std::ofstream file(options->out, std::ios::binary | std::ios::trunc);
            file << page;
            // Closing flushes the buffer, so a write that fails only then still shows in the check
            // below.
            file.close();
            if (!file) {
              std::cerr << "mirendal manual: cannot write " << options->out << "\n";
              return 1;
            }
            return 0;
          }};
}

}  // namespace mir::app
