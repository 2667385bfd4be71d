// The command-line parser shared by kelc and kelmoor, and kelc's subcommands answering through it.
#include <gtest/gtest.h>
#include <sstream>

#include "cli/options.h"
#include "test_support.h"

namespace km::test {
namespace {

using cli::Kind;

// Checks the command-line parser against a made-up command, then kelc's subcommands against the
// same conventions. The sample has a switch, a text option, a count of at least 1 and a required
// -o, plus two operands of which only SRC is required. The first two tests call cli::Parse
// directly and collect its output in string streams; the last goes through Kelc and compares
// status, standard output and standard error.
const cli::Command kSample{"tool sample",
                           "Does a sample thing.",
                           {{"--ui", Kind::Switch, "", "a switch"},
                            {"--game", Kind::Text, "DIR", "a folder"},
                            {"--max", Kind::Count, "N", "a count", false, 1},
                            {"-o", Kind::Text, "OUT", "the output", true}},
                           {"SRC", "EXTRA"},
                           1,
                           "More words."};

// A help request wins over a missing required option: "a.src -h" ends with status 0 although -o is
// absent, while "a" alone ends with 2.
TEST(CommandLine, ParsesOrAnswersWithTheRightStatusAndStream) {
  struct Case {
    std::vector<std::string> words;
    int status;             // -1 = the command runs
    std::string out, err;   // substrings expected on each stream ("" = that stream stays empty)
  } cases[] = {
      {{"-o", "x", "a.src"}, -1, "", ""},
      {{"--game=g", "-o", "x", "--max", "3", "--ui", "a.src", "b"}, -1, "", ""},
      {{"-o", "x", "--", "-dash"}, -1, "", ""},
      {{"--help"}, 0, "usage: tool sample [--ui] [--game DIR] [--max N] -o OUT SRC [EXTRA]", ""},
      {{"a.src", "-h"}, 0, "More words.", ""},
      {{"--version"}, 0, "tool sample " + std::string(cli::Version()), ""},
      {{"--frob", "-o", "x", "a"}, 2, "", "unknown option '--frob'"},
      {{"--frob=1"}, 2, "", "unknown option '--frob'"},
      {{"a", "-o"}, 2, "", "option '-o' needs a value (OUT)"},
      {{"a"}, 2, "", "option '-o' is missing"},
      {{"-o", "x"}, 2, "", "missing SRC"},
      {{"-o", "x", "a", "b", "c"}, 2, "", "unexpected argument 'c'"},
      {{"-o", "x", "a", "--max", "0"}, 2, "", "'--max' needs a whole number of at least 1, not '0'"},
      {{"-o", "x", "a", "--max", "-5"}, 2, "", "not '-5'"},
      {{"-o", "x", "a", "--ui=yes"}, 2, "", "option '--ui' takes no value"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& w : c.words) joined += w + " ";
    SCOPED_TRACE(joined);
    cli::Args args;
    std::ostringstream out, err;
    // Parse returns an empty optional when the command should run; value_or turns that into the
    // table's -1.
    const auto status = cli::Parse(kSample, c.words, args, out, err);
    EXPECT_EQ(status.value_or(-1), c.status);
    // An empty expectation demands an empty stream, so help text sent to err, or an error sent to
    // out, fails the case.
    if (c.out.empty()) EXPECT_EQ(out.str(), "");
    else EXPECT_NE(out.str().find(c.out), std::string::npos) << out.str();
    if (c.err.empty()) EXPECT_EQ(err.str(), "");
    else {
      EXPECT_NE(err.str().find(c.err), std::string::npos) << err.str();
      // A rejected command line must show the usage text as well as its specific message.
      EXPECT_NE(err.str().find("usage: tool sample"), std::string::npos);
    }
  }
}

TEST(CommandLine, KeepsValuesOperandsAndTheLastOfARepeatedOption) {
  cli::Args args;
  std::ostringstream out, err;
  // The assertion holds only for an empty optional, so the values below come from a parse that
  // succeeded. --game is given in both its separate and its = form, and the later b replaces a.
  ASSERT_FALSE(cli::Parse(kSample, {"--game", "a", "-o", "x", "--game=b", "src", "--max", "7"}, args, out, err));
  EXPECT_EQ(args.Text("--game"), "b");
  EXPECT_EQ(args.Count("--max"), 7u);
  // For an option that was not given, Count hands back the fallback, here 9.
  EXPECT_EQ(args.Count("--absent", 9), 9u);
  EXPECT_FALSE(args.Has("--ui"));
  EXPECT_EQ(args.operands, std::vector<std::string>{"src"});
}

TEST(CommandLine, EverySubcommandOfKelcHelpsOnStandardOutputAndNamesAnUnknownOption) {
  for (const std::string sub : {"build", "unpack", "run", "check", "explore", "graph"}) {
    SCOPED_TRACE(sub);
    const Ran help = Kelc(sub + " --help");
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 can match only at the start, so the usage line must come first in the
    // output.
    EXPECT_EQ(help.out.rfind("usage: kelc " + sub, 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    const Ran bad = Kelc(sub + " --no-such-option");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("kelc " + sub + ": unknown option '--no-such-option'"), std::string::npos) << bad.err;
    EXPECT_EQ(bad.out, "");
  }
  const Ran top = Kelc("--help");
  EXPECT_EQ(top.status, 0);
  EXPECT_NE(top.out.find("  explore "), std::string::npos);
  EXPECT_EQ(Kelc("--version").out, "kelc " + std::string(cli::Version()) + "\n");
  // An unknown subcommand ends with the same status 2 as an unknown option.
  EXPECT_EQ(Kelc("frobnicate").status, 2);
}

}  // namespace
}  // namespace km::test
