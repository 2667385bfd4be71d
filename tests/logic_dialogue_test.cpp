// A conversation through the reply menu and its answer sections.
#include "test_support.h"

namespace km::test {

namespace {
const char* const kConversation = R"(j1:
*TALK
Who are you?
Nice hat.
Hello. Gassa deru.
*TALK
*ANSWER0
I am the keeper of the gate. 
Nobody passes.
*ANSWER1
Thank you.

It was my father's.
*ANSWER2
Gassa deru to you too.
*ANSWER
*TEXT
The keeper nods.
*TEXT
*KEY
Leave
Ask again
*KEY
*IF Ask again
*GOTO j1
*ENDIF Ask again
*DONE
)";
}  // namespace

// Each reply shows only its own section; Continue reads on past the other sections; the third
// reply's caption sets the two story flags.
TEST(LogicDialogue, ConversationGolden) {
  TempGame game(kConversation);
  const std::string actions =
      "choose Who are you?\n"
      "choose Continue\n"
      "choose Ask again\n"
      "choose Nice hat.\n"
      "choose Continue\n"
      "choose Ask again\n"
      "choose Hello. Gassa deru.\n"
      "choose Continue\n"
      "choose Leave\n";
  ExpectGolden("logic_talk.jsonl", Transcript(game.Dir(), actions));
}

}  // namespace km::test
