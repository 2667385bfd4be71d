// The explorer's file layer: a save and load through the menu and the dialogs into a folder kept in
// memory shows and resumes exactly what the same walk on the disk does, and touches no disk.
#include "explore.h"
#include "memory_files.h"
#include "runner.h"
#include "snapshot.h"
#include "test_support.h"

namespace km::test {

namespace {

const char* kTwoRooms =
    "j1:\n*GOTO k1\n"
    "k1:\n*TEXT\nIn the hall.\n*TEXT\n*KEY\nTake pipe\nGo upstairs\n*KEY\n"
    "*IF Go upstairs\n*GOTO k2b\n*ENDIF Go upstairs\n*GOTO k1\n"
    "k2:\n*TEXT\nBack upstairs.\n*TEXT\n*KEY\nGo down\n*KEY\n*GOTO k1\n"
    "k2b:\n*TEXT\nUpstairs.\n*TEXT\n*KEY\nGo down\n*KEY\n*GOTO k1\n";

// What the walk left: the saved bytes, the dialog's lists after it, and the state resumed.
struct Walked {
  std::string saved, key, refused, box, loaded;
  std::vector<std::string> dirs, files, drives;
  std::string drive;
};

Walked SaveAndLoad(const fs::path& game, const std::string& folder, FileLayer* files) {
  HeadlessBackend b;
  if (files) b.files = files;
  b.GetRandom().Pin(3);
  Game g(b, game.string());
  g.Start();
  Walked w;
  EXPECT_TRUE(g.Click(g.readin, "Command2"));  // upstairs: a sub-section saves as k2
  for (const std::string& line : SaveAndLoadLines(folder)) {
    if (!PerformAction(g, b, line, w.refused) || !w.refused.empty()) break;
    if (line.rfind("click SaveForm", 0) == 0) {
      std::string bytes;
      b.files->Read(folder + "/explore.kel", 4096, bytes);
      w.saved = bytes;
    }
  }
  if (!b.boxes.empty()) w.box = b.boxes.back().text;
  w.dirs = g.LoadForm->Dir1.entries;
  w.files = g.LoadForm->File1.items;
  w.drives = g.LoadForm->Drive1.drives;
  w.drive = g.LoadForm->Drive1.drive;
  // The path loaded names the folder; the rest of the state must be the same.
  w.loaded = g.Form2.List1.Entry(1);
  if (w.loaded.rfind(folder, 0) == 0) w.loaded.replace(0, folder.size(), "FOLDER");
  g.Form2.List1.SetEntry(1, "");
  StateKey(g, b, w.key);
  return w;
}

}  // namespace

TEST(KelcMemoryFiles, SaveAndLoadSeeWhatTheDiskWouldShow) {
  TempGame game(kTwoRooms, {{"old.kel", "x"}, {"sub/a.kel", "x"}});
  TempGame disk("");
  WriteText(disk.Path("saves/other.kel"), "x");
  fs::create_directory(disk.Path("saves/inner"));
  const Walked onDisk = SaveAndLoad(game.Dir(), disk.Path("saves").string(), nullptr);

  const std::string root = (fs::temp_directory_path() / "kelc-memory-files-test").string();
  MemoryFiles memory(root);
  memory.AddFolder(root + "/saves");
  memory.AddFolder(root + "/saves/inner");
  ASSERT_TRUE(memory.Replace(root + "/saves/other.kel", {"x"}));
  const Walked inMemory = SaveAndLoad(game.Dir(), root + "/saves", &memory);

  EXPECT_EQ(onDisk.refused, "");
  EXPECT_EQ(onDisk.box, "");
  EXPECT_EQ(onDisk.files, (std::vector<std::string>{"explore.kel", "other.kel"}));
  EXPECT_EQ(onDisk.dirs, std::vector<std::string>{"inner"});
  EXPECT_FALSE(onDisk.saved.empty());
  EXPECT_EQ(onDisk.loaded, "FOLDER/explore.kel");
  for (auto [mine, theirs] : {std::pair{&inMemory.saved, &onDisk.saved}, {&inMemory.key, &onDisk.key},
                              {&inMemory.refused, &onDisk.refused}, {&inMemory.box, &onDisk.box}, {&inMemory.loaded, &onDisk.loaded},
                              {&inMemory.drive, &onDisk.drive}})
    EXPECT_EQ(*mine, *theirs);
  EXPECT_EQ(inMemory.files, onDisk.files);
  EXPECT_EQ(inMemory.dirs, onDisk.dirs);
  EXPECT_EQ(inMemory.drives, onDisk.drives);
  EXPECT_FALSE(fs::exists(root)) << "nothing goes to the disk";
}

// The dialog's lists are kept between walks while nothing is added: a save over the same file
// keeps them, a file added since is listed by the next walk.
TEST(KelcMemoryFiles, WalksListWhatWasAddedSince) {
  TempGame game(kTwoRooms, {{"old.kel", "x"}});
  const std::string root = (fs::temp_directory_path() / "kelc-memory-files-test").string();
  MemoryFiles memory(root);
  memory.AddFolder(root + "/saves");
  const std::vector<std::string> first{"explore.kel"}, added{"added.kel", "explore.kel"};
  EXPECT_EQ(SaveAndLoad(game.Dir(), root + "/saves", &memory).files, first);
  const uint64_t stamp = memory.ListingStamp();
  EXPECT_EQ(SaveAndLoad(game.Dir(), root + "/saves", &memory).files, first);
  EXPECT_EQ(memory.ListingStamp(), stamp) << "a save over the same file lists as before";
  ASSERT_TRUE(memory.Replace(root + "/saves/added.kel", {"x"}));
  EXPECT_NE(memory.ListingStamp(), stamp);
  EXPECT_EQ(SaveAndLoad(game.Dir(), root + "/saves", &memory).files, added);
}

// The folder in memory fails as a disk would: a save into a folder it does not hold, a folder in
// place of the file, a load of a file never saved, a file too large to read.
TEST(KelcMemoryFiles, RefusesWhatTheDiskWouldRefuse) {
  MemoryFiles m("/nowhere/kept");
  m.AddFolder("/nowhere/kept/a");
  EXPECT_FALSE(m.Replace("/nowhere/kept/b/x.kel", {"x"}));
  EXPECT_FALSE(m.Replace("/nowhere/kept/a", {"x"}));
  ASSERT_TRUE(m.Replace("/nowhere/kept/a/x.kel", {"ab", "cd"}));
  std::string out;
  EXPECT_EQ(m.Read("/nowhere/kept/a/x.kel", 4, out), FileRead::Ok);
  EXPECT_EQ(out, "abcd");
  EXPECT_EQ(m.Read("/nowhere/kept/a/x.kel", 3, out), FileRead::TooLarge);
  EXPECT_EQ(m.Read("/nowhere/kept/a/y.kel", 4, out), FileRead::NotFound);
  EXPECT_EQ(m.Kind("/nowhere/kept/a"), PathKind::Folder);
  EXPECT_EQ(m.Kind("/nowhere/kept/a/x.kel"), PathKind::File);
  EXPECT_EQ(m.Kind("/nowhere/kept/ab"), PathKind::Missing);
  EXPECT_EQ(m.Kind("/nowhere/keptx"), PathKind::Missing);  // the disk's answer
  std::vector<FolderEntry> entries;
  EXPECT_FALSE(m.List("/nowhere/kept/b", entries));
  ASSERT_TRUE(m.List("/nowhere/kept", entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "a");
  EXPECT_EQ(entries[0].kind, PathKind::Folder);
}

}  // namespace km::test
