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

namespace km::test {

// The repeat timer sends one play request per tick for as long as the game runs: only a run
// that writes a transcript keeps them, and between two transcript lines at most the limit, the
// rest counted in the line.
TEST(SoundCommands, TheMediaLogIsKeptOnlyForTranscriptsAndIsBounded) {
  TempGame game("j1:\n*OPEN\na.wav\n*KEY\nGo\n*KEY\n*DONE\n", kSoundFiles);
  {
    HeadlessBackend backend;
    ScopedChdir cd(game.Dir());
    Game g(backend);  // as the game program makes it
    g.Start();
    backend.Advance(55 * 1000);
    EXPECT_TRUE(g.mciLog.empty());
    EXPECT_EQ(g.mciDropped, 0);
  }
  const int64_t ticks = SoundState::kMciLogLimit + 500;
  const std::string t = Transcript(game.Dir(), "wait " + std::to_string(55 * ticks) + "\nwait 55\n");
  std::istringstream lines(t);
  std::string start, flood, next;
  std::getline(lines, start);
  std::getline(lines, flood);
  std::getline(lines, next);
  EXPECT_NE(flood.find("{\"repeat\":\"Play a.wav\",\"times\":" + std::to_string(SoundState::kMciLogLimit) + "}"),
            std::string::npos);
  EXPECT_NE(flood.find("\"mci_dropped\":" + std::to_string(ticks - SoundState::kMciLogLimit)), std::string::npos);
  EXPECT_NE(next.find("\"mci\":[\"Play a.wav\"]"), std::string::npos);
  EXPECT_EQ(next.find("mci_dropped"), std::string::npos);
}

}  // namespace km::test
