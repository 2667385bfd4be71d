/*
 * Turns one line of an action script into an Action by splitting off the verb, parsing the rest as
 * that verb needs, and looking up the target in the game's windows. Two outcomes are kept apart: a
 * false return means the line is malformed, while true with a reason in refused means it was
 * understood but the game would not take it now. Click and key share one refusal check, so both
 * report the same reasons.
 */
#include "actions.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>

#include "game/game.h"

namespace km {

namespace {

// Splits "WINDOW.CONTROL".
bool SplitTarget(const std::string& target, std::string& window, std::string& control) {
  const size_t dot = target.find('.');
  // The first dot splits, so "a.b.c" gives window "a" and control "b.c". An empty half is rejected
  // and leaves both outputs untouched.
  if (dot == std::string::npos || dot == 0 || dot + 1 == target.size()) return false;
  window = target.substr(0, dot);
  control = target.substr(dot + 1);
  return true;
}

bool ParseMs(const std::string& text, int64_t& ms) {
  // Only digits pass, so signs and fractions fail. The limit of 12 digits keeps stoll well inside
  // 64 bits, where a longer number could make it throw.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 12) return false;
  ms = std::stoll(text);
  return true;
}

}  // namespace

std::string TrimLine(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  const size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

std::string AbsolutePath(const std::string& path) {
  // An empty path stays empty. Others resolve against the current directory at the time of the
  // call, so call this before changing directory.
  return path.empty() ? path : std::filesystem::absolute(path).string();
}

bool IsListVerb(const std::string& verb) {
  return verb == "select" || verb == "dblclick" || verb == "cd" || verb == "drive";
}

std::string ClickRefusalText(Game& g, const std::string& windowName, const std::string& controlName) {
  // The first obstacle found is the one reported: existence comes before state, and the window's
  // state before the control's.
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

bool Settled(Game& g) {
  for (Timer* t : g.readin.PauseOrder())
    if (t != &g.readin.Timer1 && t->Enabled()) return false;
  return true;
}

bool ResolveAction(Game& g, const std::string& line, Action& a) {
  a = Action{};
  // The verb is the first word; the rest of the line, trimmed, is what it acts on.
  auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  // "  click readin.Command1\r" gives the verb "click" and the rest "readin.Command1". A blank
  // line gives an empty verb, which falls through to the final false.
  const auto from = std::find_if_not(line.begin(), line.end(), blank);
  const auto to = std::find_if(from, line.end(), blank);
  a.verb.assign(from, to);
  const std::string rest = TrimLine(std::string(to, std::find(to, line.end(), '\n')));
  if (a.verb == "click") {
    if (!SplitTarget(rest, a.window, a.control)) return false;
    a.refused = ClickRefusalText(g, a.window, a.control);
    return true;
  }
  if (a.verb == "choose") {
    std::string caption;
    if (!Utf8ToCp1252(rest, caption)) return false;
    a.window = "readin";
    // The first match in this order wins when captions repeat. Each name must be a button of
    // readin, since the result of Find is used directly.
    for (const char* name : {"Command1", "Command2", "Command3", "Command4", "Command6", "Command7", "Command8"}) {
      auto* btn = static_cast<Button*>(g.readin.Find(name));
      if (btn->Caption() == caption && btn->Visible() && btn->Enabled() && g.readin.Enabled() && g.readin.Visible()) {
        a.control = name;
        return true;
      }
    }
    a.refused = "no enabled button reads '" + rest + "'";
    return true;
  }
  if (a.verb == "type") {
    const size_t sp = rest.find(' ');
    const std::string target = rest.substr(0, sp);
    // Only the first space separates, so further spaces belong to the text, and with no space the
    // text is empty. The converted copy only proves that the text fits Windows-1252; a.text stays
    // UTF-8.
    a.text = sp == std::string::npos ? "" : rest.substr(sp + 1);
    std::string cp;
    if (!SplitTarget(target, a.window, a.control) || !Utf8ToCp1252(a.text, cp)) return false;
    Window* w = g.FindWindow(a.window);
    Control* c = w ? w->Find(a.control) : nullptr;
    if (!c || c->Kind() != ControlKind::TextBox) a.refused = "no text box " + target;
    else if (!w->Visible() || !c->Visible() || !w->Enabled()) a.refused = target + " cannot take input now";
    return true;
  }
  if (a.verb == "key") {
    std::istringstream ks(rest);
    ks >> a.window >> a.text;
    if (a.text != "Enter" && a.text != "Escape") return false;
    Window* w = g.FindWindow(a.window);
    if (!w) {
      a.refused = "no window " + a.window;
      return true;
    }
    for (Control* c : w->Controls()) {
      if (c->Kind() != ControlKind::Button) continue;
      auto* btn = static_cast<Button*>(c);
      // The first flagged button decides, even when it is hidden or disabled; the key is then
      // refused and no later button is tried.
      if ((a.text == "Enter" && btn->isDefault) || (a.text == "Escape" && btn->isCancel)) {
        a.control = btn->Name();
        a.refused = ClickRefusalText(g, a.window, a.control);
        return true;
      }
    }
    a.refused = a.window + " has no " + (a.text == "Enter" ? "default" : "cancel") + " button";
    return true;
  }
  if (IsListVerb(a.verb)) {
    const size_t sp = rest.find(' ');
    if (sp == std::string::npos || !SplitTarget(rest.substr(0, sp), a.window, a.control)) return false;
    a.text = rest.substr(sp + 1);
    std::string cp;
    return Utf8ToCp1252(a.text, cp);  // names are Windows-1252 text, as typed ones are
  }
  if (a.verb == "wait") return ParseMs(rest, a.ms);
  if (a.verb == "settle") {
    // A bare "settle" keeps this default, and "settle 500" replaces it with 500; "wait" has no
    // default and needs its number.
    a.ms = 60000;
    return rest.empty() || ParseMs(rest, a.ms);
  }
  return false;
}

}  // namespace km
