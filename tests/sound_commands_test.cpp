// *OPEN, *PLAY, *STOP, the repeat timer and the sound switch, against the recording media.
#include "test_support.h"

namespace km::test {

namespace {

// RecordingMedia opens any file that exists; "missing.wav" does not.
const std::map<std::string, std::string> kSoundFiles = {{"tone.wav", "x"}, {"my tone.wav", "x"}, {"a.wav", "x"}};

}  // namespace

// Start-up arms the repeat timer with an empty name; *PLAY before any *OPEN sends "Play ";
// *STOP with nothing open sends nothing but stops the timer; an open that succeeds arms the
// timer at *PLAY, one that fails does not; *STOP closes the name on its own line and keeps
// SoundName; names keep their blanks.
TEST(SoundCommands, GoldenCommandsAndRepeatTimer) {
  TempGame game(R"(j1:
*PLAY
*KEY
Go
*KEY
*STOP
tone.wav
*KEY
Open
*KEY
*OPEN
tone.wav
*PLAY
*KEY
Stop
*KEY
*STOP
other.wav
*PLAY
*KEY
Missing
*KEY
*OPEN
missing.wav
*PLAY
*KEY
Blanks
*KEY
*OPEN
my tone.wav
*PLAY
*KEY
End
*KEY
*STOP
my tone.wav
*DONE
)",
                kSoundFiles);
  int status = -1;
  const std::string t = Transcript(game.Dir(),
                                   "wait 120\nchoose Go\nwait 120\nchoose Open\nwait 120\nchoose Stop\nwait 120\n"
                                   "choose Missing\nwait 120\nchoose Blanks\nwait 60\nchoose End\n",
                                   &status);
  EXPECT_EQ(status, 0);
  ExpectGolden("sound_commands.jsonl", t);
}

// Sound off through the menu: the switch stops what plays, later sound commands send nothing
// and leave their name lines to the main loop, and the repeat timer runs on without sending;
// sound on again plays the old name.
TEST(SoundCommands, GoldenSwitchSilencesLaterCommands) {
  TempGame game(R"(j1:
*OPEN
a.wav
*KEY
Go
*KEY
*OPEN
tone.wav
*PLAY
*STOP
a.wav
*TEXT
Quiet. 
*TEXT
*KEY
On
*KEY
*PLAY
*STOP
a.wav
*KEY
End
*KEY
*DONE
)",
                kSoundFiles);
  int status = -1;
  const std::string menuToggle = "click readin.Command5\nclick Form2.Command3\nclick Form2.Command5\n";
  const std::string t = Transcript(game.Dir(), menuToggle + "wait 60\nchoose Go\n" + menuToggle + "choose On\nchoose End\n",
                                   &status);
  EXPECT_EQ(status, 0);
  ExpectGolden("sound_switch.jsonl", t);
}

// The same switch rule read straight from the state: with sound off nothing is sent, SoundName
// and SoundOpen stay, and the line after *OPEN or *STOP runs as an ordinary line.
TEST(SoundCommands, SoundOffLeavesNameLineToMainLoop) {
  TempGame game(R"(j1:
*OPEN
a.wav
*KEY
Go
*KEY
*OPEN
*TEXT
Read by the main loop. 
*TEXT
*KEY
Next
*KEY
*STOP
*TEXT
Also read. 
*TEXT
*KEY
End
*KEY
*DONE
)",
                kSoundFiles);
  Session s(game.Dir());
  Game& g = s.g();
  ASSERT_EQ(g.SoundOpen, 1);
  g.Form2.Command3.SetCaption("S&OUND OFF");
  g.mciLog.clear();
  ASSERT_TRUE(s.Choose("Go"));
  EXPECT_EQ(g.readin.Text2.Text(), "Read by the main loop. ");
  ASSERT_TRUE(s.Choose("Next"));
  EXPECT_EQ(g.readin.Text2.Text(), "Also read. ");
  EXPECT_TRUE(g.mciLog.empty());
  EXPECT_EQ(g.SoundName, "a.wav");
  EXPECT_EQ(g.SoundOpen, 1);
  EXPECT_TRUE(g.readin.Timer1.Enabled());
}

}  // namespace km::test
