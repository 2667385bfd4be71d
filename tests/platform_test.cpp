// The platform layer: file names, the control model, the event boundary and the virtual clock.
#include "test_support.h"

namespace km::test {

TEST(Platform, ScriptNamesThatLeaveTheFolderAreRefused) {
  const struct {
    const char* name;
    bool inside;
  } cases[] = {
      {"a.dat", true},       {"pics/a.dat", true},   {"pics\\..\\a.dat", true}, {"./a/./b/../c", true},
      {"", true},            {"../a.dat", false},    {"pics/../../a.dat", false}, {"/etc/passwd", false},
      {"\\x\\a.dat", false}, {"C:\\a.dat", false},  {"c:a.dat", false},          {"a/../..", false},
  };
  for (const auto& c : cases) EXPECT_EQ(StaysInFolder(c.name), c.inside) << c.name;
  const GameFolder folder("/tmp");
  EXPECT_EQ(folder.ResolveScriptName("../etc/passwd"), "");
  EXPECT_EQ(folder.ResolveScriptName("/etc/passwd"), "");
}

TEST(Platform, FileNamesResolveLikeTheOldDesktopInTheGameFolder) {
  TempGame game("", {{"Pics/Street1.DAT", "x"}, {"KMWIN.dat", "x"}});
  TempGame elsewhere("", {{"KMWIN.dat", "y"}});
  ScopedChdir cd(elsewhere.Dir());  // the current folder plays no part
  const GameFolder folder(game.Dir().string());
  const std::string root = game.Dir().string() + "/";
  struct Case {
    const char* name;
    std::string resolved;
  } cases[] = {
      {"KMWIN.dat", root + "KMWIN.dat"},
      {"kmwin.DAT", root + "KMWIN.dat"},
      {"Pics\\Street1.DAT", root + "Pics/Street1.DAT"},
      {"pics\\street1.dat", root + "Pics/Street1.DAT"},
      {"PICS/STREET1.dat", root + "Pics/Street1.DAT"},
      {"Pics\\missing.dat", root + "Pics/missing.dat"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(folder.Resolve(c.name), c.resolved) << c.name;
  const std::string absolute = elsewhere.Path("KMWIN.dat").string();
  EXPECT_EQ(folder.Resolve(absolute), absolute);
  EXPECT_TRUE(FileExists(folder.Resolve("pics\\STREET1.dat")));
  EXPECT_FALSE(FileExists(folder.Resolve("Pics")));  // a folder is not a file
  EXPECT_EQ(GameFolder().Resolve("kmwin.dat"), "KMWIN.dat");  // no root: the current folder
  EXPECT_EQ(GameFolder().Absolute(), fs::canonical(elsewhere.Dir()).string());
}

// Names cross between the engine's Windows-1252 text and the disk: the engine reads a UTF-8
// name as its text when the code page holds it, and any other name byte for byte; an engine name
// opens its UTF-8 file, else its bytes, else a match without regard to case, and a new file
// gets the UTF-8 name.
TEST(Platform, NamesBetweenTheEngineAndTheDisk) {
  const std::string cafeUtf8 = "caf\xC3\xA9.kel", cafeCp = "caf\xE9.kel";
  TempGame game("", {{cafeUtf8, "new"},
                     {"old\xE9.kel", "cp1252"},        // written by an older version
                     {"\xE6\x97\xA5.kel", "beyond"},   // no Windows-1252 code for it
                     {"\u20ACuro.kel", "euro"},        // the euro sign is 0x80
                     {"bad\xC0\xAF.kel", "overlong"},  // not UTF-8 as it must be
                     {"Sp\xC3\xA4t/in.kel", "folder"},
                     {"twice\xC3\xA9.kel", "utf8"},
                     {"twice\xE9.kel", "cp1252"}});
  const std::string root = game.Dir().string() + "/";
  const struct {
    std::string disk, engine;
  } names[] = {
      {"plain.kel", "plain.kel"},       {cafeUtf8, cafeCp},
      {"old\xE9.kel", "old\xE9.kel"},   {"\xE6\x97\xA5.kel", "\xE6\x97\xA5.kel"},
      {"\u20ACuro.kel", "\x80uro.kel"}, {"bad\xC0\xAF.kel", "bad\xC0\xAF.kel"},
  };
  for (const auto& n : names) EXPECT_EQ(NameFromDisk(n.disk), n.engine) << n.disk;
  EXPECT_EQ(PathFromDisk("/home/Sp\xC3\xA4t/old\xE9.kel"), "/home/Sp\xE4t/old\xE9.kel");

  const GameFolder folder(game.Dir().string());
  const struct {
    std::string engine, disk;
  } opens[] = {
      {cafeCp, cafeUtf8},                        // saved by this version
      {"CAF\xE9.KEL", cafeUtf8},                 // without regard to case
      {"old\xE9.kel", "old\xE9.kel"},            // an older save, by its bytes
      {"\xE6\x97\xA5.kel", "\xE6\x97\xA5.kel"},  // as it was listed
      {"\x80uro.kel", "\u20ACuro.kel"},
      {"bad\xC0\xAF.kel", "bad\xC0\xAF.kel"},
      {"Sp\xE4t\\in.kel", "Sp\xC3\xA4t/in.kel"},
      {"twice\xE9.kel", "twice\xC3\xA9.kel"},  // both on the disk: the UTF-8 one
      {"n\xE9w.kel", "n\xC3\xA9w.kel"},        // a new file
  };
  for (const auto& o : opens) EXPECT_EQ(folder.Resolve(o.engine), root + o.disk) << o.engine;
}

TEST(Platform, Windows1252RoundTrip) {
  std::string all;
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  std::string back;
  ASSERT_TRUE(Utf8ToCp1252(Cp1252ToUtf8(all), back));
  EXPECT_EQ(back, all);
  EXPECT_EQ(Cp1252ToUtf8("\x80"), "\xE2\x82\xAC");
  size_t bad = 0;
  EXPECT_FALSE(Utf8ToCp1252("ab\xE2\x98\x83", back, &bad));
  EXPECT_EQ(bad, 2u);
}

TEST(Platform, SortedListBoxAndHandOverEntries) {
  WindowSystem ws;
  Window w(&ws, "w", "", {}, {});
  ListBox list(&w, "List1", {}, {}, 0, true);
  for (const char* item : {"crowbar", "ball", "2 draks", "Buddah"}) list.AddItem(item);
  EXPECT_EQ(list.Items(), (std::vector<std::string>{"2 draks", "ball", "Buddah", "crowbar"}));
  list.SetEntry(0, "zzz");  // replaced in place, never re-sorted
  EXPECT_EQ(list.Entry(0), "zzz");
  EXPECT_EQ(list.Entry(9), "");
  ListBox empty(&w, "List2", {}, {}, 0, true);
  empty.SetEntry(1, "path");  // inserting where there is no entry yet
  EXPECT_EQ(empty.Count(), 1);
}

TEST(Platform, ActivationRunsOnceAfterTheActionThatHidSmallWindows) {
  WindowSystem ws;
  Window main(&ws, "main", "", {}, {}), small(&ws, "small", "", {}, {});
  ws.SetMainWindow(&main);
  main.Show();
  std::vector<std::string> log;
  ws.onActivateMain = [&] { log.push_back("activated"); };
  small.Show();
  ws.Dispatch([&] {
    small.Hide();
    log.push_back("after hide");
    small.Show();
    small.Hide();
  });
  EXPECT_EQ(log, (std::vector<std::string>{"after hide", "activated"}));
  // Hiding over a disabled main window hands nothing back.
  log.clear();
  small.Show();
  main.SetEnabled(false);
  ws.Dispatch([&] { small.Hide(); });
  EXPECT_TRUE(log.empty());
}

TEST(Platform, EndingTheProgramStopsEverything) {
  WindowSystem ws;
  int after = 0;
  ws.Dispatch([&] {
    ws.EndProgram();
    ++after;  // never reached
  });
  ws.Dispatch([&] { ++after; });
  EXPECT_TRUE(ws.Ended());
  EXPECT_EQ(after, 0);
}

TEST(Platform, VirtualClockFiresDueTicksInOrder) {
  WindowSystem ws;
  HeadlessBackend backend;
  backend.windows = &ws;
  Timer a("a"), b("b"), zero("zero");
  std::vector<std::string> log;
  a.onTick = [&] { log.push_back("a@" + std::to_string(backend.Now())); };
  b.onTick = [&] {
    log.push_back("b@" + std::to_string(backend.Now()));
    b.SetEnabled(false);
  };
  zero.onTick = [&] { log.push_back("zero"); };
  for (Timer* t : {&a, &b, &zero}) backend.Attach(*t);
  a.SetInterval(30);
  a.SetEnabled(true);
  b.SetInterval(45);
  b.SetEnabled(true);
  zero.SetEnabled(true);  // an interval of 0 never ticks
  backend.Advance(100);
  EXPECT_EQ(log, (std::vector<std::string>{"a@30", "b@45", "a@60", "a@90"}));
  EXPECT_EQ(backend.Now(), 100);
}

TEST(Platform, RandomIsSeedableAndInRange) {
  Random r1, r2;
  r1.Pin(42);
  r2.Pin(42);
  r2.SeedFromTimeOfDay();  // pinned: keeps its seed
  for (int i = 0; i < 1000; ++i) {
    double v = r1.Next();
    EXPECT_EQ(v, r2.Next());
    ASSERT_GE(v, 0.0);
    ASSERT_LT(v, 1.0);
  }
}

}  // namespace km::test
