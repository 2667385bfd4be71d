// *TEXT, *TALK, *ANSWER, *BUBBLE and *XBUBBLE.
#include <span>

#include "commands/dialogue.h"

#include "commands/handlers.h"
#include "commands/surfaces.h"
#include "game/game.h"

namespace km {

// Shows the story's text, reply menus and speech bubbles, and turns button clicks back into script
// runs. A reply menu puts its captions on the buttons and leaves the interpreter; the click
// records the reply number in AnswerIndex and runs the script again, which then shows the section
// whose number matches. Locking disables the answer buttons and hides the reply buttons, so code
// that needs one of them usable must switch it on after the lock.
void LockButtons(Game& g) {
  for (int i = 1; i <= 4; ++i) g.readin.Answer(i)->SetEnabled(false);
  g.readin.Command5.SetEnabled(false);
  g.readin.Command6.SetVisible(false);
  g.readin.Command7.SetVisible(false);
  g.readin.Command8.SetVisible(false);
}

void UnlockButtons(Game& g) {
  if (g.DrapesFlag == 1) return;
  for (int i = 1; i <= 4; ++i) g.readin.Answer(i)->SetEnabled(true);
  g.readin.Command5.SetEnabled(true);
}

void AnswerClick(Game& g, int i) {
  g.ChoiceCaption = g.readin.Answer(i)->Caption();
  // The caption is tested before the first run can change it; "Go on" makes one click run the
  // script twice.
  if (g.readin.Command1.Caption() == "Go on") RunScript(g);
  RunScript(g);
}

void ReplyClick(Game& g, int i) {
  g.AnswerIndex = i;
  if (i == 2 && g.readin.Command8.Caption() == "Hello. Gassa deru.") {
    g.story[S::FoundSam] = 1;
    g.story[S::GassaDeruHeard] = 1;
  }
  RunScript(g);
}

// *BUBBLE stops at a line when a random digit 0..9 falls below this.
constexpr int kBubbleStopBelow = 5;

namespace {
void HideBubbles(Game& g) {
  g.readin.Text1_0.SetVisible(false);
  g.readin.Text1_1.SetVisible(false);
}
}  // namespace

After CmdText(Game& g) {
  HideBubbles(g);
  std::string buffer;
  while (NextNonEmptyLine(g).compare(0, 5, "*TEXT") != 0) buffer += g.ScriptLine;
  g.readin.Text2.SetText(buffer);
  return After::NextLine;
}

After CmdTalk(Game& g) {
  g.readin.Text2.SetText("");
  for (std::string& offer : std::span(g.OfferText).first(3)) offer = NextNonEmptyLine(g);
  NextNonEmptyLine(g);  // the closing line
  // Must come before the replies are shown, since the lock hides them.
  LockButtons(g);
  Button* replies[3] = {&g.readin.Command6, &g.readin.Command7, &g.readin.Command8};
  for (int i = 0; i < 3; ++i) replies[i]->SetCaption(g.OfferText[static_cast<size_t>(i)]);
  for (Button* b : replies) b->SetVisible(true);
  return After::Leave;
}

After CmdAnswer(Game& g) {
  // A section for another reply is passed over: its plain text lines match no keyword in the main
  // loop.
  if (g.ScriptLine != "*ANSWER" + std::to_string(g.AnswerIndex)) return After::Continue;
  LockButtons(g);
  g.readin.Command1.SetCaption("Continue");
  g.readin.Command1.SetEnabled(true);
  std::string buffer;
  while (NextLine(g).compare(0, 7, "*ANSWER") != 0) buffer += g.ScriptLine;
  g.readin.Text2.SetText(buffer);
  return After::Leave;
}

After CmdBubble(Game& g) {
  SkipRawLine(g);
  SkipRawLine(g);
  while (NextNonEmptyLine(g).compare(0, 8, "*END BUB") != 0) {
    g.readin.Text1_0.SetText(g.ScriptLine);
    // A draw of 0.47 gives 4 and stops here, 0.62 gives 6 and reads on; if nothing stops the loop,
    // the last line stays.
    const int d = static_cast<int>(g.random().Next() * 10);
    if (d < kBubbleStopBelow) break;
  }
  g.readin.Text1_0.SetVisible(true);
  CaptureScene(g);
  return After::Continue;
}

After CmdXBubble(Game& g) {
  HideBubbles(g);
  return After::Continue;
}

}  // namespace km
