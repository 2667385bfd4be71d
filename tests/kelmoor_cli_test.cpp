// kelmoor's command line: help and version without a display, the game folder to play, the
// bundled demo when there is none, and one line on standard error for a folder without a game.
#include "cli/options.h"
#include "desktop_support.h"

namespace km::test {

namespace {

struct Outcome {
  int status;  // -1: still running after the wait, then stopped
  std::string out, err;
};

// Long enough for any start and exit on a loaded machine; the wait ends when the program does.
const int kExitMs = static_cast<int>(std::chrono::milliseconds(kPatience).count());

Outcome RunKelmoor(const std::vector<std::string>& args, const fs::path& cwd, int waitMs) {
  TempGame logs("");
  std::vector<std::string> argv = {KM_KELMOOR};
  argv.insert(argv.end(), args.begin(), args.end());
  const pid_t pid = Spawn(argv, cwd, OffscreenEnv(logs.Path("config")), logs.Path("out"), logs.Path("err"));
  const int status = WaitExit(pid, waitMs);
  Stop(pid);
  return {status, ReadText(logs.Path("out")), ReadText(logs.Path("err"))};
}

}  // namespace

TEST(KelmoorCommandLine, HelpVersionAndBadOptions) {
  TempGame empty("");
  const Outcome help = RunKelmoor({"--help"}, empty.Dir(), kExitMs);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: kelmoor [GAME_DIR]\n", 0), 0u) << help.out;
  EXPECT_EQ(help.err, "");
  const Outcome version = RunKelmoor({"--version"}, empty.Dir(), kExitMs);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("kelmoor ") + cli::Version() + "\n");
  const Outcome bad = RunKelmoor({"--fullscreen"}, empty.Dir(), kExitMs);
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("unknown option '--fullscreen'"), std::string::npos) << bad.err;
  EXPECT_EQ(RunKelmoor({"a", "b"}, empty.Dir(), kExitMs).status, 2);
}

// GAME_DIR is played from wherever kelmoor starts; without it, the current folder's game, or the
// demo built beside the program when the current folder holds none.
TEST(KelmoorCommandLine, PlaysTheGameFolderOrTheDemo) {
  TempGame game("j1:\n*DONE\n"), elsewhere("");
  const Outcome named = RunKelmoor({game.Dir().string()}, elsewhere.Dir(), kExitMs);
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(RunKelmoor({}, game.Dir(), kExitMs).status, 0);
  const Outcome demo = RunKelmoor({}, elsewhere.Dir(), 1000);
  EXPECT_EQ(demo.status, -1) << "the demo did not play: " << demo.err;
  EXPECT_EQ(demo.err.find("no game"), std::string::npos) << demo.err;
}

// A folder without KMWIN.dat is named on standard error in one line that tells how to play the
// demo; a folder that exists still gets the fatal box, one that does not ends at once.
TEST(KelmoorCommandLine, FolderWithoutAGameIsNamed) {
  TempGame empty("");
  const fs::path missing = empty.Path("nowhere");
  const Outcome gone = RunKelmoor({missing.string()}, empty.Dir(), kExitMs);
  EXPECT_EQ(gone.status, 1);
  const fs::path demo = fs::weakly_canonical(fs::path(KM_KELMOOR).parent_path() / "game");
  EXPECT_EQ(gone.err, "kelmoor: no game in " + missing.string() +
                          " (KMWIN.dat is missing); play the bundled demo with \"kelmoor " + demo.string() +
                          "\"\n");
  const Outcome boxed = RunKelmoor({empty.Dir().string()}, empty.Dir(), 1000);
  EXPECT_EQ(boxed.status, -1) << "the fatal box waits for OK";
  EXPECT_NE(boxed.err.find("no game in " + empty.Dir().string() + " "), std::string::npos) << boxed.err;
}

}  // namespace km::test
