// Saved-game files and the save and open dialogs.
#include <chrono>
#include <sys/stat.h>
#include <unistd.h>

#include "persistence/dialogs.h"
#include "script/reader.h"
#include "test_support.h"

namespace km::test {

namespace {

// Two sections: a game saved at k12b resumes at k12.
const char* kSections =
    "j1:\n*GOTO k12b\n"
    "k12:\n*TEXT\nBack at k12.\n*TEXT\n*KEY\nTake pipe\nLook around\n*KEY\n*GOTO k12\n"
    "k12b:\n*TEXT\nAt k12b.\n*TEXT\n*KEY\nTake crowbar\nTake pipe\n*KEY\n*GOTO k12b\n";

// Sections whose names end in a letter with no parent section of the shortened name: a game
// saved at road resumes at road, not at a roa the script does not have.
const std::string kRoadSections =
    "road:\n*TEXT\nOn the road.\n*TEXT\n*KEY\nGo to the gate\nWait\n*KEY\n"
    "*IF Go to the gate\n*GOTO gate\n*ENDIF Go to the gate\n*GOTO road\n"
    "gate:\n*TEXT\nAt the gate.\n*TEXT\n*KEY\nBack to the road\n*KEY\n*GOTO road\n";
const std::string kRoad = "j1:\n*GOTO road\n" + kRoadSections;

// The stored bytes of a saved game with these plain lines.
std::string Stored(const std::vector<std::string>& plain) {
  std::string out, line;
  for (const std::string& p : plain) {
    EXPECT_TRUE(Scramble(p, line)) << p;
    out += line + "\r\n";
  }
  return out;
}

// The plain lines of a game at `label` with the start values and `changes` (index, value).
std::vector<std::string> Plain(const std::string& label, const std::map<int, int>& changes = {}) {
  std::vector<std::string> lines{label};
  for (int i = 0; i < kStoryCount; ++i) {
    const int v = changes.count(i) ? changes.at(i) : kStoryStart[i];
    lines.push_back(v < 0 ? std::to_string(v) : " " + std::to_string(v));
  }
  return lines;
}

// Transcript lines name the temporary game folder; goldens name it GAME.
std::string WithoutFolder(std::string t, const fs::path& dir) {
  const std::string d = dir.string();
  for (size_t at; (at = t.find(d)) != std::string::npos;) t.replace(at, d.size(), "GAME");
  return t;
}

void Save(Session& s, const std::string& name) {
  ASSERT_TRUE(s.Click("readin", "Command5"));
  ASSERT_TRUE(s.Click("Form2", "Command1"));
  s.g().SaveForm.FilenameBox.SetText(name);
  ASSERT_TRUE(s.Click("SaveForm", "OKButton"));
}

void OpenLoadDialog(Session& s) {
  ASSERT_TRUE(s.Click("readin", "Command5"));
  ASSERT_TRUE(s.Click("Form2", "Command2"));
}

// Loads `path` the way the open dialog hands it over.
void LoadPath(Session& s, const std::string& path) {
  OpenLoadDialog(s);
  Game& g = s.g();
  g.ws.Dispatch([&g, &path] {
    g.SetModeWord("load");
    g.Form2.List1.SetEntry(1, path);
    g.readin.SetEnabled(true);
    g.LoadForm->Hide();
  });
}

std::vector<std::string> FolderNames(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(PersistenceGolden, SaveThenLoad) {
  TempGame game(kSections);
  const std::string t = Transcript(game.Dir(),
                                   "choose Take crowbar\n"
                                   "click readin.Command5\n"
                                   "click Form2.Command1\n"
                                   "type SaveForm.FilenameBox game1.kel\n"
                                   "key SaveForm Enter\n"
                                   "choose Take pipe\n"
                                   "click readin.Command5\n"
                                   "click Form2.Command2\n"
                                   "dblclick LoadForm.File1 game1.kel\n");
  ExpectGolden("persistence_save_load.jsonl", WithoutFolder(t, game.Dir()));
  std::map<int, int> crowbar{{static_cast<int>(S::HasCrowbar), 1}};
  EXPECT_EQ(ReadText(game.Path("game1.kel")), Stored(Plain("k12", crowbar)));
}

// A failed load changes nothing: the resume label, the story and the script's place stay.
TEST(PersistenceGolden, LoadFailures) {
  std::map<int, int> other{{static_cast<int>(S::Draks), 7}, {static_cast<int>(S::HasPipe), 1}};
  std::vector<std::string> cut = Plain("k12", other);
  cut.resize(31);
  std::vector<std::string> range = Plain("k12", other);
  range[20] = " 40000";
  TempGame game(kSections, {{"cut.kel", Stored(cut)}, {"range.kel", Stored(range)}});
  fs::create_symlink(game.Path("nowhere"), game.Path("gone.kel"));
  const std::string t = Transcript(game.Dir(),
                                   "choose Take crowbar\n"
                                   "click readin.Command5\n"
                                   "click Form2.Command2\n"
                                   "select LoadForm.File1 gone.kel\n"
                                   "click LoadForm.OKButton\n"
                                   "click readin.Command5\n"
                                   "click Form2.Command2\n"
                                   "dblclick LoadForm.File1 cut.kel\n"
                                   "click readin.Command5\n"
                                   "click Form2.Command2\n"
                                   "select LoadForm.File1 range.kel\n"
                                   "key LoadForm Enter\n"
                                   "choose Take pipe\n");
  ExpectGolden("persistence_load_failures.jsonl", WithoutFolder(t, game.Dir()));
}

TEST(PersistenceFormat, LabelsAndNumbers) {
  struct Case {
    const char* resume;
    const char* line1;
  } cases[] = {{"j1:", "j1"},   {"ab:", "a"},     {"k12b:", "k12"}, {"K12B:", "K12"},
               {"Z:", ""},      {"road:", "road"}, {"gate:", "gate"}};
  TempGame game(kSections + kRoadSections);
  Session s(game.Dir());
  Game& g = s.g();
  for (const Case& c : cases) {
    g.ResumeLabel = c.resume;
    g.SaveForm.FilenameBox.SetText("f.kel");
    SaveGame(g);
    EXPECT_EQ(ReadText(game.Path("f.kel")), Stored(Plain(c.line1))) << c.resume;
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat(game.Path("f.kel").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << "a new saved game gets the usual permissions";

  // The extremes of the 16-bit range survive a save and a load.
  g.story[S::HasBall] = -1;
  g.story[S::HasCash] = -32768;
  g.story[S::Draks] = 32767;
  const auto saved = g.story.v;
  g.ResumeLabel = "k12b:";
  SaveGame(g);
  EXPECT_EQ(ReadText(game.Path("f.kel")), Stored(Plain("k12", {{0, -1}, {1, -32768}, {13, 32767}})));
  g.story.Reset();
  LoadPath(s, game.Path("f.kel").string());
  EXPECT_TRUE(s.backend.boxes.empty());
  EXPECT_EQ(g.story.v, saved);
  EXPECT_EQ(g.ResumeLabel, "k12:");
  EXPECT_EQ(g.readin.Text2.Text(), "Back at k12.");
}

TEST(PersistenceFormat, ReadSavedNumber) {
  struct Case {
    std::string stored;  // one raw line, already scrambled unless noted
    bool ok;
    int value;
  } cases[] = {
      {Stored({" 20"}), true, 20},
      {Stored({"-1"}), true, -1},
      {Stored({" 32767"}), true, 32767},
      {Stored({"-32768"}), true, -32768},
      {Stored({" 32768"}), false, 0},
      {Stored({"-32769"}), false, 0},
      {Stored({" 99999999999"}), false, 0},
      {Stored({" 2.5"}), true, 2},
      {Stored({" 3.5"}), true, 4},
      {Stored({"  12abc"}), true, 12},
      {Stored({"none"}), true, 0},
      {Stored({""}), true, 0},
      {std::string("\x01" "2\r\n"), false, 0},  // a code below the scramble offset
      {"", false, 0},                           // no line at all
  };
  TempGame game("");
  for (const Case& c : cases) {
    WriteText(game.Path("n.kel"), c.stored);
    ScriptChannel ch;
    ASSERT_TRUE(ch.Open(game.Path("n.kel").string()));
    int16_t v = 0;
    EXPECT_EQ(ReadSavedNumber(ch, v), c.ok) << c.stored;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.stored;
    }
  }
}

// Every way a load can fail leaves the running game as it was, and the next load works.
TEST(PersistenceLoad, FailuresChangeNothing) {
  std::string badCode = Stored(Plain("k12"));
  badCode[0] = '\x01';
  struct Case {
    const char* name;
    const char* file;
    std::string content;
    const char* text;
  } cases[] = {
      {"missing file", "none.kel", "", "File NOT found!"},
      {"empty file", "empty.kel", "", "File Error!"},
      {"code below the offset", "code.kel", badCode, "File Error!"},
      {"cut after line 31", "cut.kel", Stored([] { auto p = Plain("k12"); p.resize(31); return p; }()), "File Error!"},
      {"out of range", "range.kel", Stored([] { auto p = Plain("k12"); p[55] = "-40000"; return p; }()), "File Error!"},
      {"a folder", "folder.kel", "", "File Error!"},
      {"label not in the script", "lost.kel", Stored(Plain("k1")), "File Error!"},
      // Files that never end or would fill the memory are refused without being read.
      {"a FIFO", "fifo.kel", "", "File Error!"},
      {"a link to a device", "zero.kel", "", "File Error!"},
      {"a 2 GB sparse file", "sparse.kel", "", "File Error!"},
      {"a valid game padded past the largest size", "long.kel",
       Stored(Plain("k12")) + std::string(kMaxSavedGameBytes - Stored(Plain("k12")).size() + 1, ' '), "File Error!"},
  };
  for (const Case& c : cases) {
    TempGame game(kSections);
    const std::string file = c.file, path = game.Path(c.file).string();
    if (file == "folder.kel") fs::create_directory(path);
    else if (file == "fifo.kel") ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    else if (file == "zero.kel") fs::create_symlink("/dev/zero", path);
    else if (file == "sparse.kel") ASSERT_EQ(::truncate((WriteText(path, ""), path).c_str(), int64_t{2} << 30), 0);
    else if (file != "none.kel") WriteText(path, c.content);
    Session s(game.Dir());
    Game& g = s.g();
    ASSERT_TRUE(s.Choose("Take crowbar"));
    const auto story = g.story.v;
    LoadPath(s, game.Path(c.file).string());
    ASSERT_EQ(s.backend.boxes.size(), 1u) << c.name;
    EXPECT_EQ(s.backend.boxes[0].title, "KELMOOR NOT Loaded!") << c.name;
    EXPECT_EQ(s.backend.boxes[0].text, c.text) << c.name;
    EXPECT_EQ(g.ResumeLabel, "k12b:") << c.name;
    EXPECT_EQ(g.story.v, story) << c.name;
    EXPECT_EQ(g.readin.Text2.Text(), "At k12b.") << c.name;
    EXPECT_FALSE(g.ws.Ended()) << c.name;

    WriteText(game.Path("good.kel"), Stored(Plain("k12")));
    LoadPath(s, game.Path("good.kel").string());
    EXPECT_EQ(s.backend.boxes.size(), 1u) << c.name;
    EXPECT_EQ(g.readin.Text2.Text(), "Back at k12.") << c.name;
  }
}

// Saved at a section whose shortened name is no label, the game resumes there and plays on.
TEST(PersistenceLoad, SectionWithoutParentResumes) {
  TempGame game(kRoad);
  Session s(game.Dir());
  Game& g = s.g();
  ASSERT_EQ(g.ResumeLabel, "road:");
  Save(s, "road.kel");
  EXPECT_EQ(ReadText(game.Path("road.kel")), Stored(Plain("road")));
  ASSERT_TRUE(s.Choose("Go to the gate"));
  ASSERT_EQ(g.readin.Text2.Text(), "At the gate.");
  LoadPath(s, game.Path("road.kel").string());
  EXPECT_TRUE(s.backend.boxes.empty()) << s.LastBoxText();
  EXPECT_EQ(g.ResumeLabel, "road:");
  EXPECT_EQ(g.readin.Text2.Text(), "On the road.");
  ASSERT_TRUE(s.Choose("Go to the gate"));
  EXPECT_EQ(g.readin.Text2.Text(), "At the gate.");
}

// A save that fails part of the way leaves the previous file byte for byte and no stray files.
TEST(PersistenceSave, FailedSaveKeepsThePreviousFile) {
  struct Case {
    const char* name;
    int faultLine;  // 0: no simulated fault
    const char* target;
  } cases[] = {
      {"first line fails", 1, "game.kel"},
      {"half-way", 28, "game.kel"},
      {"last line fails", 56, "game.kel"},
      {"folder missing", 0, "nofolder/game.kel"},
      {"target is a folder", 0, "sub"},
      {"empty name", 0, ""},
  };
  for (const Case& c : cases) {
    TempGame game(kSections);
    fs::create_directory(game.Path("sub"));
    Session s(game.Dir());
    Game& g = s.g();
    Save(s, "game.kel");
    const std::string before = ReadText(game.Path("game.kel"));
    const auto names = FolderNames(game.Dir());
    ASSERT_TRUE(s.Choose("Take crowbar"));
    {
      SavedLineFault fault(s.backend, [&c](int line) { return line == c.faultLine; });
      Save(s, c.target);
    }
    ASSERT_EQ(s.backend.boxes.size(), 1u) << c.name;
    EXPECT_EQ(s.backend.boxes[0].title, "KELMOOR NOT Saved!") << c.name;
    EXPECT_EQ(s.backend.boxes[0].text, "File Error!") << c.name;
    EXPECT_EQ(ReadText(game.Path("game.kel")), before) << c.name;
    EXPECT_EQ(FolderNames(game.Dir()), names) << c.name;
    EXPECT_TRUE(g.readin.Enabled() && g.readin.Command5.Enabled()) << c.name;

    Save(s, "game.kel");  // the next save works
    EXPECT_EQ(s.backend.boxes.size(), 1u) << c.name;
    EXPECT_NE(ReadText(game.Path("game.kel")), before) << c.name;
  }
}

// While a save is written its file has no name, so a kill cannot leave one behind; leftovers of
// an interrupted save of the same target are cleared; names up to the file system's limit work;
// a read-only saved game is kept.
TEST(PersistenceSave, EdgesOfTheFileSystem) {
  class Watch : public FileLayer {
   public:
    explicit Watch(fs::path dir) : dir_(std::move(dir)) {}
    bool Write(std::FILE* f, const char* data, size_t n) override {
      seen = std::max(seen, FolderNames(dir_).size());
      return FileLayer::Write(f, data, n);
    }
    size_t seen = 0;

   private:
    fs::path dir_;
  };
  TempGame game(kSections);
  Session s(game.Dir());
  // Only a temporary of this target that has been left alone for a while is a leftover; a
  // user's file that merely looks like one, another target's and a live writer's are kept.
  const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(5);
  for (const char* name : {".game.kel.kmtmp-Ab12Cd", ".game.kel.backup", ".game.kel.Ab12Cd", ".other.kel.kmtmp-Ab12Cd"}) {
    WriteText(game.Path(name), "an old file");
    fs::last_write_time(game.Path(name), old);
  }
  WriteText(game.Path(".game.kel.kmtmp-Xy34Zw"), "being written by another save");
  const size_t before = FolderNames(game.Dir()).size();
  Watch watch(game.Dir());
  s.backend.files = &watch;
  Save(s, "game.kel");
  s.backend.files = &s.backend.plainFiles;
  EXPECT_TRUE(s.backend.boxes.empty()) << s.LastBoxText();
  EXPECT_EQ(watch.seen, before - 1);  // the stale temporary gone, nothing new while writing
  EXPECT_FALSE(fs::exists(game.Path(".game.kel.kmtmp-Ab12Cd")));
  for (const char* name : {".game.kel.backup", ".game.kel.Ab12Cd", ".other.kel.kmtmp-Ab12Cd", ".game.kel.kmtmp-Xy34Zw"})
    EXPECT_TRUE(fs::exists(game.Path(name))) << name;
  EXPECT_EQ(ReadText(game.Path("game.kel")), Stored(Plain("k12")));
  Save(s, "game.kel");  // replacing an existing game leaves no temporary either
  EXPECT_EQ(FolderNames(game.Dir()).size(), before);

  const struct {
    std::string name;
    bool saved;
  } cases[] = {
      {std::string(251, 'n') + ".kel", true},   // 255 characters: the limit
      {std::string(252, 'n') + ".kel", false},  // one past it
      {"locked.kel", false},
  };
  WriteText(game.Path("locked.kel"), "keep me");
  fs::permissions(game.Path("locked.kel"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.size());
    s.backend.boxes.clear();
    Save(s, c.name);
    if (c.saved) {
      EXPECT_TRUE(s.backend.boxes.empty()) << s.LastBoxText();
      EXPECT_EQ(ReadText(game.Path(c.name)), Stored(Plain("k12")));
    } else {
      ASSERT_EQ(s.backend.boxes.size(), 1u);
      EXPECT_EQ(s.backend.boxes[0].title, "KELMOOR NOT Saved!");
      EXPECT_EQ(s.backend.boxes[0].text, "File Error!");
    }
  }
  EXPECT_EQ(ReadText(game.Path("locked.kel")), "keep me");
  EXPECT_EQ(FolderNames(game.Dir()).size(), before + 2);  // the long name and locked.kel
}

#ifdef KM_KELC
// Without /proc (and without the right to link a descriptor by itself) an unnamed file cannot be
// given a name: a new game and a replaced one are saved through a named temporary instead.
TEST(PersistenceSave, SavesWithoutProc) {
  const std::string isolate = "unshare -rm sh -c 'mount -t tmpfs none /proc && exec \"$0\" \"$@\"'";
  if (std::system((isolate + " true >/dev/null 2>&1").c_str()) != 0) GTEST_SKIP() << "no user namespaces here";
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the address sanitizer's runtime reads its options and threads from /proc";
#endif
  TempGame game(kSections);
  const std::string save = "click readin.Command5\nclick Form2.Command1\ntype SaveForm.FilenameBox new.kel\nclick SaveForm.OKButton\n";
  WriteText(game.Path("actions"), save + save);
  const std::string cmd = "cd '" + game.Dir().string() + "' && " + isolate + " " + KM_KELC +
                          " run --seed 1 --actions actions >out 2>err </dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadText(game.Path("err"));
  std::istringstream lines(ReadText(game.Path("out")));
  std::string line;
  int n = 0;
  while (std::getline(lines, line)) {
    ++n;
    EXPECT_NE(line.find("\"boxes\":[]"), std::string::npos) << line.substr(0, 300);
  }
  EXPECT_EQ(n, 9);
  EXPECT_EQ(ReadText(game.Path("new.kel")), Stored(Plain("k12")));
  EXPECT_EQ(FolderNames(game.Dir()).size(), 5u);  // KMWIN.dat, actions, out, err, new.kel
}
#endif

// kelc run: a typed name reaches the game as Windows-1252 text and is saved under its UTF-8
// name; the open dialog lists it, an older save named in Windows-1252 bytes and a folder with a
// UTF-8 name under the same text, and each is picked and loaded by that text.
TEST(PersistenceDialogs, NonAsciiNamesArePickedAsTheyWereTyped) {
  TempGame game(kSections, {{"d\xE9j\xE0.kel", Stored(Plain("k12", {{13, 7}}))},
                            {"Sp\xC3\xA4t/in.kel", Stored(Plain("k12", {{13, 9}}))}});
  const std::string open = "click readin.Command5\nclick Form2.Command2\n";
  const std::string t =
      Transcript(game.Dir(),
                 "click readin.Command5\nclick Form2.Command1\n"
                 "type SaveForm.FilenameBox \u00e9t\u00e9.kel\nclick SaveForm.OKButton\n" +
                     open + "select LoadForm.File1 \u00e9t\u00e9.kel\nclick LoadForm.OKButton\n" + open +
                     "dblclick LoadForm.File1 d\u00e9j\u00e0.kel\n" + open +
                     "cd LoadForm.Dir1 Sp\u00e4t\ndblclick LoadForm.File1 in.kel\n");
  EXPECT_TRUE(fs::exists(game.Path("\xC3\xA9t\xC3\xA9.kel")));
  EXPECT_FALSE(fs::exists(game.Path("\xE9t\xE9.kel")));
  std::vector<std::string> lines;
  std::istringstream in(t);
  for (std::string line; std::getline(in, line);) {
    EXPECT_EQ(line.find("\"refused\""), std::string::npos) << line.substr(0, 200);
    EXPECT_EQ(line.find("\"boxes\":[{"), std::string::npos) << line.substr(0, 300);
    lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), 16u);
  const struct {
    size_t line;
    const char* draks;
  } loads[] = {{8, "\"Draks\":20"}, {11, "\"Draks\":7"}, {15, "\"Draks\":9"}};
  for (const auto& l : loads) {
    EXPECT_NE(lines[l.line].find("\"narration\":\"Back at k12.\""), std::string::npos)
        << lines[l.line].substr(0, 300);
    EXPECT_NE(lines[l.line].find(l.draks), std::string::npos) << l.line;
  }
}

TEST(PersistenceDialogs, OpenDialogLists) {
  TempGame game(kSections, {{"b.kel", "x"}, {"A.KEL", "x"}, {"notes.txt", "x"}, {"sub/c.kel", "x"}});
  Session s(game.Dir());
  Game& g = s.g();
  LoadWindow& l = *g.LoadForm;
  EXPECT_EQ(l.Dir1.path, game.Dir().string());
  EXPECT_EQ(l.File1.items, (std::vector<std::string>{"A.KEL", "b.kel"}));
  EXPECT_EQ(l.Dir1.entries, (std::vector<std::string>{"sub"}));
  EXPECT_NE(std::find(l.Drive1.drives.begin(), l.Drive1.drives.end(), "/"), l.Drive1.drives.end());
  EXPECT_EQ(game.Dir().string().rfind(l.Drive1.drive, 0), 0u) << "the current drive holds the current directory";

  EXPECT_EQ(DialogAction(g, "select", "LoadForm", "File1", "b.kel"), "LoadForm is hidden");
  OpenLoadDialog(s);
  struct Refusal {
    const char* verb;
    const char* control;
    const char* arg;
    const char* reason;
  } refusals[] = {
      {"select", "File1", "notes.txt", "no file 'notes.txt' in LoadForm.File1"},
      {"cd", "Dir1", "nothere", "no folder 'nothere'"},
      {"drive", "Drive1", "/nothere", "no drive '/nothere'"},
      {"cd", "File1", "sub", "cd needs the directory list, not LoadForm.File1"},
      {"select", "OKButton", "b.kel", "select needs the file list, not LoadForm.OKButton"},
  };
  for (const Refusal& r : refusals) EXPECT_EQ(DialogAction(g, r.verb, "LoadForm", r.control, r.arg), r.reason);

  EXPECT_EQ(DialogAction(g, "cd", "LoadForm", "Dir1", "sub"), "");
  EXPECT_EQ(l.File1.path, game.Path("sub").string());
  EXPECT_EQ(l.File1.items, (std::vector<std::string>{"c.kel"}));
  EXPECT_EQ(DialogAction(g, "cd", "LoadForm", "Dir1", ".."), "");
  EXPECT_EQ(l.Dir1.path, game.Dir().string());
  // Every spelling of a folder comes to the same path.
  const std::string home = game.Dir().string();
  for (const std::string& arg : {home + "/sub", home + "/sub/", home + "//sub", home + "/./sub", home + "/sub/../sub/.",
                                 std::string("sub/"), std::string("./sub//")}) {
    ASSERT_EQ(DialogAction(g, "cd", "LoadForm", "Dir1", arg), "") << arg;
    EXPECT_EQ(l.Dir1.path, game.Path("sub").string()) << arg;
    EXPECT_EQ(l.File1.items, (std::vector<std::string>{"c.kel"})) << arg;
    ASSERT_EQ(DialogAction(g, "cd", "LoadForm", "Dir1", home), "");
    EXPECT_EQ(l.Dir1.path, home);
  }
  EXPECT_EQ(DialogAction(g, "drive", "LoadForm", "Drive1", "/"), "");
  EXPECT_EQ(l.Dir1.path, "/");
  EXPECT_EQ(l.File1.path, "/");

  // At a root the path gets a single separator before the file name.
  l.File1.items = {"x.kel"};
  l.File1.selected = 0;
  ASSERT_TRUE(s.Click("LoadForm", "OKButton"));
  EXPECT_EQ(g.Form2.List1.Entry(0), "load");
  EXPECT_EQ(g.Form2.List1.Entry(1), "/x.kel");
}

// The dialog reads its folder again at each showing and keeps the player's choice; a
// successful save starts it afresh at the current directory.
TEST(PersistenceDialogs, OpenDialogBetweenShowings) {
  TempGame game(kSections, {{"a.kel", "x"}, {"sub/c.kel", "x"}});
  Session s(game.Dir());
  Game& g = s.g();
  OpenLoadDialog(s);
  ASSERT_EQ(DialogAction(g, "select", "LoadForm", "File1", "a.kel"), "");
  ASSERT_TRUE(s.Click("LoadForm", "CancelButton"));
  EXPECT_EQ(g.ModeWord(), "cancel");
  WriteText(game.Path("new.kel"), "x");
  OpenLoadDialog(s);
  EXPECT_EQ(g.LoadForm->File1.items, (std::vector<std::string>{"a.kel", "new.kel"}));
  EXPECT_EQ(g.LoadForm->File1.SelectedName(), "a.kel");

  ASSERT_EQ(DialogAction(g, "cd", "LoadForm", "Dir1", "sub"), "");
  ASSERT_TRUE(s.Click("LoadForm", "CancelButton"));
  Save(s, ".kel");  // the name as it stands in the box at first
  EXPECT_TRUE(fs::exists(game.Path(".kel")));
  OpenLoadDialog(s);
  EXPECT_EQ(g.LoadForm->Dir1.path, game.Dir().string());
  EXPECT_EQ(g.LoadForm->File1.items, (std::vector<std::string>{".kel", "a.kel", "new.kel"}));
}

}  // namespace km::test
