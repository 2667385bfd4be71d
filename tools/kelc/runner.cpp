#include "runner.h"

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <cstdlib>
#include <istream>
#include <ostream>
#include <sstream>

#include "json.h"
#include "persistence/dialogs.h"
#include "platform/headless/headless.h"
#include "script/interpreter.h"
#include "shell/game.h"

namespace km {

namespace {

std::string U(const std::string& cp1252) { return JsonQuote(Cp1252ToUtf8(cp1252)); }

std::string ButtonJson(const Button& b) {
  return JsonObject({{"caption", U(b.Caption())}, {"enabled", JsonBool(b.Enabled())}, {"visible", JsonBool(b.Visible())}});
}

std::string WindowJson(const Window* w) {
  if (!w) return JsonObject({{"visible", "false"}, {"enabled", "false"}});
  return JsonObject({{"visible", JsonBool(w->Visible())}, {"enabled", JsonBool(w->Enabled())}});
}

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
  f.emplace_back("choice", U(g.ChoiceCaption));
  f.emplace_back("answer", std::to_string(g.AnswerIndex));
  f.emplace_back("resume", U(g.ResumeLabel));
  std::vector<std::pair<std::string, std::string>> story;
  for (int i = 0; i < kStoryCount; ++i)
    story.emplace_back(kStoryNames[i], std::to_string(g.story.v[static_cast<size_t>(i)]));
  f.emplace_back("story", JsonObject(story));
  std::vector<std::pair<std::string, std::string>> timers;
  for (Timer* t : r.PauseOrder())
    timers.emplace_back(t->Name(), JsonObject({{"enabled", JsonBool(t->Enabled())},
                                               {"interval", std::to_string(t->Interval())}}));
  f.emplace_back("timers", JsonObject(timers));
  f.emplace_back("mci", MciJson(g.mciLog));
  g.mciLog.clear();
  return JsonObject(f);
}

// Splits "WINDOW.CONTROL".
bool SplitTarget(const std::string& target, std::string& window, std::string& control) {
  size_t dot = target.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == target.size()) return false;
  window = target.substr(0, dot);
  control = target.substr(dot + 1);
  return true;
}

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

bool ParseMs(const std::string& text, int64_t& ms) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 12) return false;
  ms = std::stoll(text);
  return true;
}

// Why a click on this control would be refused, or "".
std::string ClickRefusal(Game& g, const std::string& windowName, const std::string& controlName) {
  Window* w = g.FindWindow(windowName);
  if (!w) return "no window " + windowName;
  Control* c = w->Find(controlName);
  if (!c) return "no control " + windowName + "." + controlName;
  if (!w->Visible()) return windowName + " is hidden";
  if (!w->Enabled()) return windowName + " is disabled";
  if (!c->Visible()) return windowName + "." + controlName + " is hidden";
  if (!c->Enabled()) return windowName + "." + controlName + " is disabled";
  if (!w->Click(controlName)) return windowName + "." + controlName + " has no click action";
  return "";
}

// Runs one action; returns false when it cannot be parsed. `refused` receives why an action
// that parsed could not be carried out.
bool Perform(Game& g, HeadlessBackend& b, const std::string& line, std::string& refused) {
  std::istringstream in(line);
  std::string verb;
  in >> verb;
  std::string rest;
  std::getline(in, rest);
  rest = Trim(rest);
  std::string window, control;
  if (verb == "click") {
    if (!SplitTarget(rest, window, control)) return false;
    refused = ClickRefusal(g, window, control);
    if (refused.empty()) g.Click(*g.FindWindow(window), control);
    return true;
  }
  if (verb == "choose") {
    std::string caption;
    if (!Utf8ToCp1252(rest, caption)) return false;
    const char* names[] = {"Command1", "Command2", "Command3", "Command4", "Command6", "Command7", "Command8"};
    for (const char* name : names) {
      auto* btn = static_cast<Button*>(g.readin.Find(name));
      if (btn->Caption() == caption && btn->Visible() && btn->Enabled() && g.readin.Enabled() && g.readin.Visible()) {
        g.Click(g.readin, name);
        return true;
      }
    }
    refused = "no enabled button reads '" + rest + "'";
    return true;
  }
  if (verb == "type") {
    size_t sp = rest.find(' ');
    std::string target = sp == std::string::npos ? rest : rest.substr(0, sp);
    std::string text = sp == std::string::npos ? "" : rest.substr(sp + 1);
    if (!SplitTarget(target, window, control)) return false;
    std::string cp;
    if (!Utf8ToCp1252(text, cp)) return false;
    Window* w = g.FindWindow(window);
    Control* c = w ? w->Find(control) : nullptr;
    if (!c || c->Kind() != ControlKind::TextBox) {
      refused = "no text box " + target;
    } else if (!w->Visible() || !c->Visible() || !w->Enabled()) {
      refused = target + " cannot take input now";
    } else {
      static_cast<TextBox*>(c)->SetText(cp);
    }
    return true;
  }
  if (verb == "key") {
    std::istringstream ks(rest);
    std::string which;
    ks >> window >> which;
    if (which != "Enter" && which != "Escape") return false;
    Window* w = g.FindWindow(window);
    if (!w) {
      refused = "no window " + window;
      return true;
    }
    for (Control* c : w->Controls()) {
      if (c->Kind() != ControlKind::Button) continue;
      auto* btn = static_cast<Button*>(c);
      if ((which == "Enter" && btn->isDefault) || (which == "Escape" && btn->isCancel)) {
        refused = ClickRefusal(g, window, btn->Name());
        if (refused.empty()) g.Click(*w, btn->Name());
        return true;
      }
    }
    refused = window + " has no " + (which == "Enter" ? "default" : "cancel") + " button";
    return true;
  }
  if (verb == "select" || verb == "dblclick" || verb == "cd" || verb == "drive") {
    size_t sp = rest.find(' ');
    if (sp == std::string::npos || !SplitTarget(rest.substr(0, sp), window, control)) return false;
    refused = DialogAction(g, verb, window, control, rest.substr(sp + 1));
    return true;
  }
  if (verb == "wait") {
    int64_t ms;
    if (!ParseMs(rest, ms)) return false;
    b.Advance(ms);
    return true;
  }
  if (verb == "settle") {
    int64_t ms = 60000;
    if (!rest.empty() && !ParseMs(rest, ms)) return false;
    Timer* t1 = &g.readin.Timer1;
    b.AdvanceUntil(
        [&] {
          for (Timer* t : g.readin.PauseOrder())
            if (t != t1 && t->Enabled()) return false;
          return true;
        },
        ms);
    return true;
  }
  return false;
}

std::string Absolute(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char buf[PATH_MAX];
  if (!::getcwd(buf, sizeof buf)) return path;
  return std::string(buf) + "/" + path;
}

}  // namespace

std::string TranscriptLine(Game& g, HeadlessBackend& clock, size_t& boxesSeen, const std::string& action,
                           const std::string& refused) {
  return Transcript(g, clock, boxesSeen, action, refused);
}

std::string ClickRefusalText(Game& g, const std::string& window, const std::string& control) {
  return ClickRefusal(g, window, control);
}

int RunTranscript(const RunOptions& options, std::istream& actions, std::ostream& out, std::ostream& err) {
  const std::string shots = Absolute(options.shotsDir);
  if (!shots.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(shots, ec);
    if (ec) {
      err << "kelc run: cannot create shots folder '" << options.shotsDir << "'\n";
      return 2;
    }
  }
  if (!options.gameDir.empty() && ::chdir(options.gameDir.c_str()) != 0) {
    err << "kelc run: cannot enter game folder '" << options.gameDir << "'\n";
    return 2;
  }
  HeadlessBackend backend;
  if (options.seeded) backend.GetRandom().Pin(options.seed);
  Game game(backend);
  size_t boxesSeen = 0;
  int shot = 0;
  auto emit = [&](const std::string& action, const std::string& refused) {
    out << Transcript(game, backend, boxesSeen, action, refused) << '\n';
    if (!shots.empty()) {
      char name[32];
      std::snprintf(name, sizeof name, "/%04d.png", shot++);
      WritePng(game.readin.scene, kSceneWidth, kSceneHeight, shots + name);
    }
  };
  game.Start();
  emit("start", "");
  std::string line;
  int lineNo = 0;
  while (!game.ws.Ended() && std::getline(actions, line)) {
    ++lineNo;
    std::string text = Trim(line);
    if (text.empty() || text[0] == '#') continue;
    std::string refused;
    if (!Perform(game, backend, text, refused)) {
      err << "kelc run: actions line " << lineNo << ": cannot parse '" << text << "'\n";
      return 2;
    }
    emit(text, refused);
  }
  if (game.ws.Ended()) {
    for (const RecordedBox& box : backend.boxes)
      if (box.title == kErrorTitle) return 3;
  }
  return 0;
}

}  // namespace km
