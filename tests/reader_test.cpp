// The script file: label lookup, line decoding, the numeric rule, and kelc build/unpack.
#include <bit>
#include <cstdlib>

#include "commands/interpreter.h"
#include "test_support.h"

namespace km::test {

TEST(LeadingNumber, RuleAndRounding) {
  struct Case {
    const char* text;
    int whole;
  } cases[] = {
      {" 12abc", 12}, {"7x", 7}, {"  07", 7}, {"x", 0}, {"", 0}, {"2.5", 2},
      {"3.5", 4},     {"-2.5", -2}, {"1e2", 100}, {"12 34", 12}, {".5", 0}, {"+3", 3},
  };
  for (const Case& c : cases) EXPECT_EQ(WholeNumber(c.text), c.whole) << c.text;
  // The value itself, whole numbers short and long, with the sign of a negative zero.
  for (const char* text : {"-0", "0", "+0x", "-17 apples", "123456789012345", "-999999999999999", "1234567890123456789",
                           "0000000000000000000042", "12e", "12e+", "12.", "-.0", "7E1"})
    EXPECT_EQ(std::bit_cast<uint64_t>(LeadingNumber(text)), std::bit_cast<uint64_t>(std::strtod(text, nullptr))) << text;
}

// A game whose script file is written byte for byte, for seeking without starting the game.
class RawScript {
 public:
  explicit RawScript(const std::string& bytes) : game_("", {{"KMWIN.dat", bytes}}), cd_(game_.Dir()) {}
  // Seeks `label`; returns "" or the message of the failure.
  std::string Seek(const std::string& label) {
    try {
      SeekLabel(g, label);
      return "";
    } catch (const ScriptError& e) {
      return e.kind == ScriptError::LabelNotFound ? "File Error!"
             : e.kind == ScriptError::FileNotFound ? "KELMOOR files not found!"
                                                   : "Unknown Error!";
    }
  }
  std::string NextRaw() {
    std::string line;
    g.channel.ReadLine(line);
    return line;
  }

 private:
  TempGame game_;
  ScopedChdir cd_;
  HeadlessBackend backend_;

 public:
  Game g{backend_};
};

TEST(SeekLabel, PositionRuleAndResumeLabel) {
  // Header 120 (three characters), key k7: with offset 40: byte 120 + 3 + 4 + 40 + 4 - 3 = 168.
  std::string file = "120\r\nk7:  40\r\n";
  file.append(167 - file.size(), 'x');
  file += "TARGET\r\n";
  RawScript s(file);
  EXPECT_EQ(s.Seek("k7"), "");
  EXPECT_EQ(s.NextRaw(), "TARGET");
  EXPECT_EQ(s.g.ResumeLabel, "k7:");
}

TEST(SeekLabel, IndexRules) {
  const std::string body = "\r\nline\r\n";
  auto index = [](int emptyLines, const std::string& keyLine) {
    std::string s = "0\r\n";
    for (int i = 0; i < emptyLines; ++i) s += "\r\n";
    return s + keyLine + "\r\n";
  };
  struct Case {
    std::string name, file, label, result;
  } cases[] = {
      {"key in column 1", index(0, "j1:  0"), "j1", ""},
      {"key after a blank", index(0, " j1: 0") + std::string(300, '\n'), "j1", "Unknown Error!"},
      {"case matters", index(0, "J1:  0"), "j1", "Unknown Error!"},
      {"200th line is examined", index(199, "j1:  0") + body, "j1", ""},
      {"201st line is not", index(200, "j1:  0") + body, "j1", "File Error!"},
      {"five-letter name never found", index(0, "abcde:0") + std::string(210, '\r'), "abcde", "File Error!"},
      {"file ends before 200 lines", index(3, "j2:  0"), "j1", "Unknown Error!"},
      {"matching line shorter than 5", index(0, "j1:"), "j1", "Unknown Error!"},
      {"empty file", "", "j1", "Unknown Error!"},
  };
  for (const Case& c : cases) {
    RawScript s(c.file);
    EXPECT_EQ(s.Seek(c.label), c.result) << c.name;
  }
}

TEST(SeekLabel, MissingFileOnReopen) {
  RawScript s("0\r\nj1:  0\r\n");
  std::filesystem::remove("KMWIN.dat");
  EXPECT_EQ(s.Seek("j1"), "KELMOOR files not found!");
}

TEST(SeekLabel, AScriptReplacedBetweenJumpsIsReadAgain) {
  RawScript s("0\r\nj1:  0\r\nfirst\r\n");
  EXPECT_EQ(s.Seek("j1"), "");
  EXPECT_EQ(s.Seek("j1"), "");  // the same file: the index read once answers again
  // Same size, new content and a new time stamp: the old index must not answer.
  const fs::path file = fs::current_path() / "KMWIN.dat";
  WriteText(file, "0\r\nk2:  0\r\nfirst\r\n");
  fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(2));
  s.g.folder.NewAction();  // the script is checked once per player action
  EXPECT_EQ(s.Seek("j1"), "Unknown Error!");
  EXPECT_EQ(s.Seek("k2"), "");
  EXPECT_EQ(s.g.ResumeLabel, "k2:");
}

TEST(Scramble, RoundTripAndLimits) {
  std::string stored, plain;
  ASSERT_TRUE(Scramble("Hello, draks!", stored));
  ASSERT_TRUE(Unscramble(stored, plain));
  EXPECT_EQ(plain, "Hello, draks!");
  // Codes whose stored form would be a line end or above 255 cannot be stored.
  for (int c : {10 - kScrambleOffset, 13 - kScrambleOffset, 256 - kScrambleOffset})
    EXPECT_FALSE(Scramble(std::string(1, static_cast<char>(c)), stored)) << c;
  // A stored code below the offset cannot be decoded; offset + 32 decodes to a blank.
  EXPECT_FALSE(Unscramble(std::string(1, static_cast<char>(kScrambleOffset - 1)), plain));
  ASSERT_TRUE(Unscramble(std::string(3, static_cast<char>(kScrambleOffset + 32)), plain));
  EXPECT_EQ(plain, "   ");
}

TEST(Scramble, WholeLinesAgreeWithCodeByCode) {
  // Lines are decoded and compared several codes at a time: every length and position of one
  // unusual code must come out as it does one code at a time.
  for (size_t n = 0; n <= 24; ++n)
    for (size_t at = 0; at < std::max<size_t>(n, 1); ++at)
      for (int code : {0, kScrambleOffset - 1, kScrambleOffset + 0, int{'A'}, 253, 254, 255}) {
        std::string stored(n, static_cast<char>('a' + kScrambleOffset));
        if (n > 0) stored[at] = static_cast<char>(code);
        const std::string where = std::to_string(n) + " codes, " + std::to_string(code) + " at " + std::to_string(at);
        bool decodable = true;
        std::string expected;
        for (unsigned char c : stored) {
          decodable = decodable && c >= kScrambleOffset;
          expected += static_cast<char>(c - kScrambleOffset);
        }
        std::string plain;
        EXPECT_EQ(Decodable(stored), decodable) << where;
        ASSERT_EQ(Unscramble(stored, plain), decodable) << where;
        if (decodable) {
          EXPECT_EQ(plain, expected) << where;
        }
        EXPECT_EQ(IsStoredForm(stored, expected), decodable) << where;
        if (n == 0) continue;
        // A plain code above 255 - offset has no stored form.
        std::string unstorable = expected;
        unstorable[at] = static_cast<char>(256 - kScrambleOffset);
        EXPECT_FALSE(IsStoredForm(stored, unstorable)) << where;
        EXPECT_FALSE(IsStoredForm(stored, expected.substr(1))) << where;
      }
}

TEST(KelcBuild, EveryLabelLandsOnTheLineAfterIt) {
  std::string source = "j1:\n*GOTO k12\n";
  for (int i = 0; i < 150; ++i) source += "L" + std::to_string(i) + ":\nline " + std::to_string(i) + "\n";
  source += "k12:\n\nafter k12\n";
  TempGame game(source);
  ScopedChdir cd(game.Dir());
  HeadlessBackend backend;
  Game g(backend);
  for (std::string label : {"j1", "L0", "L77", "L149", "k12"}) {
    SeekLabel(g, label);
    EXPECT_EQ(g.ResumeLabel, label + ":");
    std::string expected = label == "j1" ? "*GOTO k12" : label == "k12" ? "" : "line " + label.substr(1);
    EXPECT_EQ(NextLine(g), expected) << label;
  }
}

TEST(KelcBuild, UnpackBuildsBackByteForByte) {
  const std::string source = "j1:\n*TEXT\nCaf\xC3\xA9 \xE2\x82\xAC 5. \n*TEXT\n\n\tindented\nk2:\n*DONE\n";
  std::string bytes, unpacked, again;
  std::vector<Diagnostic> diags;
  ASSERT_TRUE(BuildScript(source, bytes, diags));
  ASSERT_TRUE(UnpackScript(bytes, unpacked, diags));
  EXPECT_EQ(unpacked, source);
  ASSERT_TRUE(BuildScript(unpacked, again, diags));
  EXPECT_EQ(again, bytes);
  EXPECT_TRUE(diags.empty());
}

TEST(KelcBuild, RefusesWhatCannotBeStored) {
  std::string many = "j1:\n";
  for (int i = 0; i < 201; ++i) many += "a" + std::to_string(i) + ":\n";
  struct Case {
    std::string source, message;
  } cases[] = {
      {"j1:\nabcde:\n", "2: error: label name 'abcde' is longer than 4 characters; if the line is text, end it with a blank after the colon"},
      {"j1:\na b:\n", "2: error: label name 'a b' contains blanks; if the line is text, end it with a blank after the colon"},
      {"j1:\nj1:\n", "2: error: duplicate label 'j1' (first defined on line 1)"},
      {"j1:\nsnow \xE2\x98\x83\n", "2: error: column 6: character cannot be stored in Windows-1252"},
      {"j1:\nbs\b\n", "2: error: column 3: character code 8 cannot be stored"},
      {"j1:\n\xC3\xBF\n", "2: error: column 1: character code 255 cannot be stored"},
      {many, "error: 202 labels; a script can index at most 200"},
      {"*TEXT\n", "error: no labels; the game starts at label 'j1'"},
  };
  for (const Case& c : cases) {
    std::string bytes;
    std::vector<Diagnostic> diags;
    EXPECT_FALSE(BuildScript(c.source, bytes, diags)) << c.message;
    ASSERT_FALSE(diags.empty()) << c.message;
    EXPECT_EQ(FormatDiagnostic("s", diags[0]), "s" + std::string(diags[0].line ? ":" : ": ") + c.message);
  }
}

}  // namespace km::test
