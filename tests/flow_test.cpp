/*
 * Checks a story's quiet ending; starting the session alone runs the script through to *DONE.
 */
#include "test_support.h"

namespace km::test {

TEST(Flow, DoneEndsWithoutMessage) {
  TempGame game("j1:\n*TEXT\nHello. \n*TEXT\n*DONE\n");
  Session s(game.Dir());
  EXPECT_TRUE(s.g().ws.Ended());
  EXPECT_TRUE(s.backend.boxes.empty());
  EXPECT_EQ(s.g().readin.Text2.Text(), "Hello. ");
}

}  // namespace km::test
