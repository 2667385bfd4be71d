#include "commands/guard_code.h"

#include <string>

#include "commands/dialogue.h"
#include "commands/surfaces.h"
#include "game/game.h"
#include "script/reader.h"

namespace km {

namespace {

const char* const kOrdinals[3] = {"first", "second", "third"};

S DigitField(int n) {
  switch (n) {
    case 1:
      return S::CodeDigit1;
    case 2:
      return S::CodeDigit2;
    default:
      return S::CodeDigit3;
  }
}

size_t Ordinal(int n) { return static_cast<size_t>(n >= 1 && n <= 3 ? n - 1 : 2); }

// A fresh digit 0..9 and its text with the leading blank of a non-negative number.
int DrawDigit(Game& g, std::string& text) {
  const int d = static_cast<int>(g.random().Next() * 10);
  text = " " + std::to_string(d);
  return d;
}

void ShowCodeWindow(Game& g) {
  g.form5Created = true;
  g.Form5.Show();
}

}  // namespace

void RevealDigit(Game& g, int n) {
  const int d = DrawDigit(g, g.DigitText);
  g.story[DigitField(n)] = static_cast<int16_t>(d);
  g.Form5.Label1.SetCaption(std::string("The ") + kOrdinals[Ordinal(n)] + " digit is " + g.DigitText);
  g.Form5.Text1.SetVisible(false);
  g.SetModeWord("give");
  ShowCodeWindow(g);
}

void StartCodeEntry(Game& g) {
  // The window of a revelation may still be open: the entry takes it over, so its OK
  // must hand back "digit" rather than close a revelation.
  if (g.ModeWord() == "give") g.SetModeWord("gavedigit");
  LockButtons(g);
  CaptureScene(g);
  g.DigitIndex = 1;
  AskDigit(g);
}

void AskDigit(Game& g) {
  g.CodeFailed = 0;
  g.Form5.Text1.SetText("");
  g.Form5.Label1.SetCaption(std::string("What's the ") + kOrdinals[Ordinal(g.DigitIndex)] + " digit?");
  g.DigitText = std::to_string(g.story[DigitField(g.DigitIndex)]);
  if (LeadingNumber(g.DigitText) == 99) DrawDigit(g, g.DigitText);  // never revealed: not stored
  g.readin.SetEnabled(false);
  g.Form5.Text1.SetVisible(true);
  ShowCodeWindow(g);
}

void CheckDigit(Game& g) {
  if (g.CodeFailed == 1) return;
  if (LeadingNumber(g.DigitText) != LeadingNumber(g.Form5.Text1.Text())) {
    g.Form5.Label1.SetCaption("INCORRECT Digit!");
    g.Form5.Text1.SetVisible(false);
    ShowCodeWindow(g);
    g.readin.Text2.SetText("You've entered the wrong code and vanish. Never to be seen again.");
    g.readin.Command5.SetEnabled(true);
    g.CodeFailed = 1;
    return;
  }
  ++g.DigitIndex;
  if (g.DigitIndex > 3) {
    g.Form5.Hide();
    g.SetModeWord("");
    BlitToWindow(g, 0, 0, kSceneWidth, kSceneHeight, g.BackBuffer, 0, 0, Rop::SrcCopy);
    g.readin.Text2.SetText("You've entered the correct code.");
    UnlockButtons(g);
    return;
  }
  AskDigit(g);
}

void CodeOkClick(Game& g) {
  // A revelation shows no text box and no failure. Its OK never asks for a check, even when
  // the main menu has rewritten "give" in the meantime: a check would find no typed digit.
  const bool revelation = g.ModeWord() == "give" || (!g.Form5.Text1.Visible() && g.CodeFailed == 0);
  g.SetModeWord(revelation ? "gavedigit" : "digit");
  g.readin.SetEnabled(true);
  g.Form5.Hide();
}

void WireCodeWindow(Game& g) {
  g.Form5.clicks.emplace_back("Command1", [&g] { CodeOkClick(g); });
}

}  // namespace km
