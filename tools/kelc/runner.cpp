/*
 * Plays a game from a stream of action lines and prints one JSON object for the start and one for
 * each action carried out or refused. RunTranscript builds the backend and the game, then has
 * PerformAction change the game and Transcript report the result. Reporting also consumes: it
 * moves boxesSeen forward and empties the game's MCI log, so an object holds only the boxes and
 * commands that came since the one before.
 */
#include "runner.h"

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <cstdlib>
#include <istream>
#include <ostream>
#include <sstream>

#include "actions.h"
#include "commands/interpreter.h"
#include "game/game.h"
#include "json.h"
#include "persistence/dialogs.h"
#include "platform/headless/headless.h"

namespace km {

namespace {

// Only for the game's own text. The action line goes to JsonQuote directly.
std::string U(const std::string& cp1252) { return JsonQuote(Cp1252ToUtf8(cp1252)); }

std::string ButtonJson(const Button& b) {
  return JsonObject({{"caption", U(b.Caption())}, {"enabled", JsonBool(b.Enabled())}, {"visible", JsonBool(b.Visible())}});
}

std::string WindowJson(const Window* w) {
  if (!w) return JsonObject({{"visible", "false"}, {"enabled", "false"}});
  return JsonObject({{"visible", JsonBool(w->Visible())}, {"enabled", JsonBool(w->Enabled())}});
}

// Folds each run of equal neighbouring commands into one entry. With a, a, b the inner loop stops
// at j = 2, which gives a repeat entry with times 2, and then b follows as a plain string. Equal
// commands with another between them stay apart, so the order is kept.
std::string MciJson(const std::vector<std::string>& sent) {
  std::vector<std::string> items;
  for (size_t i = 0; i < sent.size();) {
    size_t j = i;
    while (j < sent.size() && sent[j] == sent[i]) ++j;
    if (j - i == 1) items.push_back(U(sent[i]));
    else items.push_back(JsonObject({{"repeat", U(sent[i])}, {"times", std::to_string(j - i)}}));
    i = j;
  }
  return JsonArray(items);
}

// The fields of the game's records that the transcript prints, in the order the records list them.
struct ShownFields {
  std::vector<std::pair<std::string, std::string>>& out;

  // A type that no Json overload accepts is dropped at compile time, so a field of such a type
  // stays out of the transcript even when it has a shown name. To print it, add an overload below.
  template <class T>
  void operator()(const char*, T& v, Field f) {
    if constexpr (requires { Json(v); })
      if (f.shown) out.emplace_back(f.shown, Json(v));
  }
  static std::string Json(int v) { return std::to_string(v); }
  static std::string Json(const std::string& v) { return U(v); }
  static std::string Json(const StoryState& s) {
    std::vector<std::pair<std::string, std::string>> story;
    for (int i = 0; i < kStoryCount; ++i)
      story.emplace_back(kStoryNames[i], std::to_string(s.v[static_cast<size_t>(i)]));
    return JsonObject(story);
  }
};

std::string Transcript(Game& g, HeadlessBackend& b, size_t& boxesSeen, const std::string& action,
                       const std::string& refused) {
  std::vector<std::pair<std::string, std::string>> f;
  f.emplace_back("t", std::to_string(b.Now()));
  f.emplace_back("action", JsonQuote(action));
  if (!refused.empty()) f.emplace_back("refused", JsonQuote(refused));
  f.emplace_back("ended", JsonBool(g.ws.Ended()));
  std::vector<std::string> boxes;
  for (size_t i = boxesSeen; i < b.boxes.size(); ++i)
    boxes.push_back(JsonObject({{"title", U(b.boxes[i].title)}, {"text", U(b.boxes[i].text)}}));
  // Moves the mark past the boxes just printed: with 2 seen and 5 recorded, this call prints the
  // boxes at index 2 to 4 and the next one starts at 5.
  boxesSeen = b.boxes.size();
  f.emplace_back("boxes", JsonArray(boxes));
  GameWindow& r = g.readin;
  f.emplace_back("narration", U(r.Text2.Text()));
  Button* buttons[8] = {&r.Command1, &r.Command2, &r.Command3, &r.Command4,
                        &r.Command5, &r.Command6, &r.Command7, &r.Command8};
  std::vector<std::pair<std::string, std::string>> bj;
  for (Button* btn : buttons) bj.emplace_back(btn->Name(), ButtonJson(*btn));
  f.emplace_back("buttons", JsonObject(bj));
  auto bubble = [](const TextBox& t) {
    return JsonObject({{"text", U(t.Text())}, {"visible", JsonBool(t.Visible())}});
  };
  f.emplace_back("bubbles", JsonArray({bubble(r.Text1_0), bubble(r.Text1_1)}));
  // Form5 is passed as null until form5Created is set, although its label and text are printed
  // below either way.
  f.emplace_back("windows", JsonObject({{"readin", WindowJson(&r)},
                                        {"Form2", WindowJson(&g.Form2)},
                                        {"Form5", WindowJson(g.form5Created ? &g.Form5 : nullptr)},
                                        {"SaveForm", WindowJson(&g.SaveForm)},
                                        {"LoadForm", WindowJson(g.LoadForm.get())}}));
  f.emplace_back("form5", JsonObject({{"label", U(g.Form5.Label1.Caption())},
                                      {"text", U(g.Form5.Text1.Text())},
                                      {"text_visible", JsonBool(g.Form5.Text1.Visible())}}));
  std::vector<std::string> rows;
  for (const std::string& row : g.Form2.List1.Items()) rows.push_back(U(row));
  f.emplace_back("menu", JsonObject({{"rows", JsonArray(rows)}, {"sound", U(g.Form2.Command3.Caption())}}));
  f.emplace_back("modeword", U(g.ModeWord()));
  ShownFields shown{f};
  VisitLeaves(g, shown);
  std::vector<std::pair<std::string, std::string>> timers;
  for (Timer* t : r.PauseOrder())
    timers.emplace_back(t->Name(), JsonObject({{"enabled", JsonBool(t->Enabled())},
                                               {"interval", std::to_string(t->Interval())}}));
  f.emplace_back("timers", JsonObject(timers));
  f.emplace_back("mci", MciJson(g.mciLog));
  if (g.mciDropped > 0) f.emplace_back("mci_dropped", std::to_string(g.mciDropped));
  g.mciLog.clear();
  g.mciDropped = 0;
  return JsonObject(f);
}

}  // namespace

bool PerformAction(Game& g, HeadlessBackend& b, const std::string& line, std::string& refused) {
  Action a;
  if (!ResolveAction(g, line, a)) return false;
  // A refusal does not stop wait, settle or the list verbs, and for a list verb the answer of
  // DialogAction replaces it. A refused type or click matches no branch below and leaves the game
  // alone. The call still returns true, since the line did parse.
  refused = a.refused;
  if (a.verb == "wait") {
    b.Advance(a.ms);
  } else if (a.verb == "settle") {
    b.AdvanceUntil([&g] { return Settled(g); }, a.ms);
  } else if (IsListVerb(a.verb) || (refused.empty() && a.verb == "type")) {
    // File names and typed text reach the game as Windows-1252 text.
    std::string text;
    Utf8ToCp1252(a.text, text);
    if (a.verb != "type") {
      refused = Cp1252ToUtf8(DialogAction(g, a.verb, a.window, a.control, text));
      return true;
    }
    // Neither the window nor the control is tested here, so ResolveAction must have refused a line
    // whose names do not lead to a text box.
    static_cast<TextBox*>(g.FindWindow(a.window)->Find(a.control))->SetText(text);
  } else if (refused.empty()) {
    g.Click(*g.FindWindow(a.window), a.control);
  }
  return true;
}


std::string TranscriptLine(Game& g, HeadlessBackend& clock, size_t& boxesSeen, const std::string& action,
                           const std::string& refused) {
  return Transcript(g, clock, boxesSeen, action, refused);
}


int RunTranscript(const RunOptions& options, std::istream& actions, std::ostream& out, std::ostream& err) {
  const std::string shots = AbsolutePath(options.shotsDir);
  if (!shots.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(shots, ec);
    if (ec) {
      err << "kelc run: cannot create shots folder '" << options.shotsDir << "'\n";
      return 2;
    }
  }
  if (!options.gameDir.empty() && !std::filesystem::is_directory(options.gameDir)) {
    err << "kelc run: cannot enter game folder '" << options.gameDir << "'\n";
    return 2;
  }
  HeadlessBackend backend;
  // Pinned before the game is built, so that numbers drawn during construction or Start already
  // follow the seed.
  if (options.seeded) backend.GetRandom().Pin(options.seed);
  Game game(backend, options.gameDir);
  game.keepMciLog = true;  // the transcript's "mci" field
  size_t boxesSeen = 0;
  int shot = 0;
  ShotWriter writer;
  auto emit = [&](const std::string& action, const std::string& refused) {
    out << Transcript(game, backend, boxesSeen, action, refused) << '\n';
    if (!shots.empty()) {
      char name[32];
      // The number counts transcript lines from zero: /0000.png shows the start and /0003.png the
      // scene after the third action.
      std::snprintf(name, sizeof name, "/%04d.png", shot++);
      writer.Add(game.readin.scene, kSceneWidth, kSceneHeight, shots + name);
    }
  };
  // Every shot is on disk before the run reports its end; one that could not be written is named.
  auto finish = [&](int status) {
    for (const std::string& path : writer.Finish()) err << "kelc run: cannot write shot '" << path << "'\n";
    return status;
  };
  game.Start();
  emit("start", "");
  std::string line;
  int lineNo = 0;
  // Ended is tested first, so no further line is taken from the stream once the game is over.
  while (!game.ws.Ended() && std::getline(actions, line)) {
    // Blank and # lines count too, so that the number in the message below matches the actions
    // file.
    ++lineNo;
    std::string text = TrimLine(line);
    if (text.empty() || text[0] == '#') continue;
    std::string refused;
    if (!PerformAction(game, backend, text, refused)) {
      err << "kelc run: actions line " << lineNo << ": cannot parse '" << text << "'\n";
      // The bad line gets no object of its own, but those before it are already out and their
      // shots are still waited for.
      return finish(2);
    }
    emit(text, refused);
  }
  if (game.ws.Ended()) {
    for (const RecordedBox& box : backend.boxes)
      if (box.title == kErrorTitle) return finish(3);
  }
  return finish(0);
}

}  // namespace km
