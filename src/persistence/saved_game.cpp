// The saved-game writer and reader: 56 scrambled lines, the label name and the story integers.
#include <array>
#include <charconv>
#include <iterator>
#include <cerrno>
#include <climits>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "commands/interpreter.h"
#include "game/game.h"
#include "persistence/dialogs.h"
#include "persistence/saved_game.h"
#include "platform/platform.h"
#include "script/reader.h"

namespace km {

const char* const kNotSavedTitle = "KELMOOR NOT Saved!";
const char* const kNotLoadedTitle = "KELMOOR NOT Loaded!";

namespace {

// The story integer of one stored line.
bool SavedNumber(const std::string& raw, int16_t& value) {
  std::string plain;
  if (!Unscramble(raw, plain)) return false;
  const int v = WholeNumber(plain);
  if (v < INT16_MIN || v > INT16_MAX) return false;
  value = static_cast<int16_t>(v);
  return true;
}

}  // namespace

bool ReadSavedNumber(ScriptChannel& channel, int16_t& value) {
  std::string raw;
  return channel.ReadLine(raw) && SavedNumber(raw, value);
}

// The label a saved game resumes at. A label name ending in a letter is a sub-section of the
// label without that letter (k12b resumes at k12); a name ending in a letter whose shortened
// form is no label of the script (road, with no roa) is kept whole, so the game can be loaded.
std::string SavedLabel(const Game& g) {
  std::string label = g.ResumeLabel;
  if (!label.empty()) label.pop_back();  // the colon
  if (label.empty()) return label;
  const char c = label.back();
  if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return label;
  std::string parent = label.substr(0, label.size() - 1);
  return !LabelExists(g, parent) && LabelExists(g, label) ? label : parent;
}

namespace {

// The plain lines of a saved game.
std::vector<std::string> SavedLines(const Game& g) {
  std::vector<std::string> lines;
  lines.reserve(kSavedLines);
  lines.push_back(SavedLabel(g));
  // A number with a blank in place of the sign it does not have.
  for (int16_t v : g.story.All()) {
    char text[8] = {' '};
    char* end = std::to_chars(text + (v < 0 ? 0 : 1), std::end(text), v).ptr;
    lines.emplace_back(static_cast<const char*>(text), static_cast<const char*>(end));
  }
  return lines;
}

}  // namespace

namespace {

// The next line of `rest`, which ends at a carriage return (a line feed right after it belongs
// to the terminator) or at the end; false when nothing is left.
bool NextLine(std::string_view& rest, std::string& out) {
  if (rest.empty()) return false;
  const size_t cr = rest.find('\r');
  out.assign(rest.substr(0, cr));
  if (cr == std::string_view::npos) {
    rest = {};
  } else {
    rest.remove_prefix(cr + 1);
    if (!rest.empty() && rest.front() == '\n') rest.remove_prefix(1);
  }
  return true;
}

}  // namespace

// Reads and checks the whole file before anything of the running game is touched.
LoadOutcome ReadGameFile(const std::string& path, std::string& label, std::array<int16_t, kStoryCount>& values) {
  return ReadGameFile(PlainFiles(), path, label, values);
}

LoadOutcome ReadGameFile(FileLayer& files, const std::string& path, std::string& label,
                         std::array<int16_t, kStoryCount>& values) {
  try {
    const PathKind kind = files.Kind(path);
    if (kind == PathKind::Missing) return LoadOutcome::NotFound;
    if (kind == PathKind::Error) return LoadOutcome::Error;
    // Only a regular file no larger than a saved game can be, its size taken from the file that
    // was opened, and nothing is read otherwise: a device or a FIFO in its place, or a huge file,
    // would never end or fill the memory.
    std::string bytes;
    if (files.Read(path, kMaxSavedGameBytes, bytes) != FileRead::Ok) return LoadOutcome::Error;
    std::string_view rest = bytes;
    std::string raw;
    if (!NextLine(rest, raw) || !Unscramble(raw, label)) return LoadOutcome::Error;
    for (int16_t& v : values)
      if (!NextLine(rest, raw) || !SavedNumber(raw, v)) return LoadOutcome::Error;
    return LoadOutcome::Ok;
  } catch (const std::bad_alloc&) {
    return LoadOutcome::OutOfMemory;
  } catch (const std::length_error&) {
    return LoadOutcome::OutOfMemory;
  }
}

void SaveGame(Game& g) {
  bool ok = false;
  try {
    // Each line scrambled, with its CR LF: nothing is written when one cannot be stored.
    std::vector<std::string> pieces;
    pieces.reserve(kSavedLines);
    for (const std::string& line : SavedLines(g)) {
      pieces.emplace_back();
      ok = Scramble(line, pieces.back());
      if (!ok) break;
      pieces.back() += "\r\n";
    }
    FileLayer& files = *g.backend.files;
    ok = ok && files.Replace(g.folder.Resolve(files, g.SaveForm.FilenameBox.Text()), pieces);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  if (!ok) g.backend.MessageBox(kNotSavedTitle, "File Error!");
}

void LoadGame(Game& g) {
  std::string label;
  std::array<int16_t, kStoryCount> values{};
  FileLayer& files = *g.backend.files;
  switch (ReadGameFile(files, g.folder.Resolve(files, g.Form2.List1.Entry(1)), label, values)) {
    case LoadOutcome::Ok: break;
    case LoadOutcome::NotFound: g.backend.MessageBox(kNotLoadedTitle, "File NOT found!"); return;
    case LoadOutcome::Error: g.backend.MessageBox(kNotLoadedTitle, "File Error!"); return;
    case LoadOutcome::OutOfMemory: ShowErrorAndEnd(g, "Out of Memory!"); return;
  }
  // A label the script does not hold would end the program at the jump: refuse the file instead
  // and let play go on where it stood.
  if (!LabelExists(g, label)) {
    g.backend.MessageBox(kNotLoadedTitle, "File Error!");
    return;
  }
  g.ResumeLabel = label + ":";
  g.story.SetAll(values);
  g.ResumePending = 1;
  RunScript(g);
}

}  // namespace km
