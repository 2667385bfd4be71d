// The picture loader over every classic bitmap kind, written by ImageMagick's convert in the
// test set-up (and a few derived from its output by byte edits), and over broken files that
// must be refused without a crash.
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "graphics_fixtures.h"
#include "platform/bitmap.h"

namespace km::test {
namespace {

std::string Hex(Pixel p) {
  char b[16];
  std::snprintf(b, sizeof b, "%06X", p);
  return b;
}

uint32_t Get32(const std::string& b, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
void Put32(std::string& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

class GraphicsLoader : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (std::system("convert -version >/dev/null 2>&1") != 0) return;
    dir_ = new TempGame("");
    // A 32 x 8 picture of 256 distinct colours, and a 4-colour and a 2-colour one.
    std::string rgb, four, two;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 32; ++x) {
        rgb += {static_cast<char>(x * 8), static_cast<char>(y * 32), static_cast<char>(255 - x * 8)};
        const Pixel q[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF};
        const Pixel p = q[(x >= 16) + 2 * (y >= 4)];
        four += {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
        const char bw = (x + y) % 3 == 0 ? 0 : static_cast<char>(255);
        two += {bw, bw, bw};
      }
    WriteText(dir_->Path("many.rgb"), rgb);
    WriteText(dir_->Path("four.rgb"), four);
    WriteText(dir_->Path("two.rgb"), two);
    const struct {
      const char* name;
      const char* args;
    } kinds[] = {
        {"bpp1", "two.rgb -type bilevel BMP3:"},
        {"bpp4", "four.rgb -type palette BMP3:"},
        {"bpp8", "many.rgb -type palette BMP3:"},
        {"bpp16", "many.rgb -type truecolor -define bmp:subtype=RGB565 BMP:"},
        {"bpp24", "many.rgb -type truecolor BMP3:"},
        {"bpp32", "many.rgb -alpha on -type truecolormatte BMP:"},
        {"rle8", "many.rgb -type palette -compress RLE BMP3:"},
        {"palette", "many.rgb -type palette BMP:"},  // convert's own choice: RLE8 under a V5 header
        {"core24", "many.rgb -type truecolor BMP2:"},
        {"core4", "four.rgb -type palette BMP2:"},
        {"v5", "many.rgb -type truecolor BMP:"},
    };
    for (const auto& k : kinds) {
      const std::string cmd = "cd '" + dir_->Dir().string() + "' && convert -size 32x8 -depth 8 rgb:" + k.args +
                              k.name + ".dat 2>/dev/null";
      if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
    }
    Derive();
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (!dir_) GTEST_SKIP() << "ImageMagick convert is not installed";
  }

  // Kinds convert does not write, made from its output: top-down rows, the V4 header, RLE4.
  static void Derive() {
    std::string b = ReadText(dir_->Path("bpp24.dat"));
    const size_t off = Get32(b, 10), row = 32 * 3;
    std::string flipped = b.substr(0, off);
    for (int y = 7; y >= 0; --y) flipped += b.substr(off + row * static_cast<size_t>(y), row);
    Put32(flipped, 22, static_cast<uint32_t>(-8));
    WriteText(dir_->Path("topdown.dat"), flipped);

    b = ReadText(dir_->Path("v5.dat"));  // a 124-byte header cut to its first 108 bytes
    std::string v4 = b.substr(0, 14 + 108) + b.substr(14 + 124);
    Put32(v4, 14, 108);
    Put32(v4, 10, Get32(b, 10) - 16);
    Put32(v4, 2, static_cast<uint32_t>(v4.size()));
    WriteText(dir_->Path("v4.dat"), v4);

    // RLE4 over the 4-colour palette of core4's sibling bpp4: each row is an encoded run of 16
    // pixels and an absolute run of 16, so both kinds of run are read.
    b = ReadText(dir_->Path("bpp4.dat"));
    std::string rle = b.substr(0, Get32(b, 10));
    Put32(rle, 30, 2);
    const std::string pixels = b.substr(Get32(b, 10));  // 16 bytes a row, two pixels a byte
    for (int y = 0; y < 8; ++y) {
      const std::string r = pixels.substr(static_cast<size_t>(y) * 16, 16);
      rle += {16, r[0]};
      rle += {0, 16};
      rle += r.substr(8, 8);
      rle += {0, 0};
    }
    rle += {0, 1};
    Put32(rle, 34, static_cast<uint32_t>(rle.size() - Get32(b, 10)));
    Put32(rle, 2, static_cast<uint32_t>(rle.size()));
    WriteText(dir_->Path("rle4.dat"), rle);
  }

  // What convert itself reads from a file, as 0x00RRGGBB pixels.
  static std::vector<Pixel> ConvertReads(const std::string& file) {
    const std::string out = dir_->Path(file + ".out").string();
    const std::string cmd =
        "convert 'BMP:" + dir_->Path(file).string() + "' -alpha off -depth 8 'rgb:" + out + "' 2>/dev/null";
    std::vector<Pixel> px;
    if (std::system(cmd.c_str()) != 0) return px;
    const std::string b = ReadText(out);
    for (size_t i = 0; i + 2 < b.size(); i += 3)
      px.push_back(static_cast<Pixel>(static_cast<unsigned char>(b[i]) << 16 |
                                      static_cast<unsigned char>(b[i + 1]) << 8 | static_cast<unsigned char>(b[i + 2])));
    return px;
  }

  static TempGame* dir_;
};
TempGame* GraphicsLoader::dir_ = nullptr;

TEST_F(GraphicsLoader, EveryClassicKindDecodesToWhatConvertWrote) {
  struct Case {
    const char* file;
    int tolerance;  // per channel; 16-bit colour keeps 5 or 6 bits
  } cases[] = {{"bpp1.dat", 0},  {"bpp4.dat", 0},   {"bpp8.dat", 0},  {"bpp16.dat", 8}, {"bpp24.dat", 0},
               {"bpp32.dat", 0}, {"rle8.dat", 0},   {"palette.dat", 0}, {"rle4.dat", 0},  {"core24.dat", 0}, {"core4.dat", 0},
               {"v4.dat", 0},    {"v5.dat", 0},     {"topdown.dat", 0}};
  const std::vector<Pixel> reference = ConvertReads("bpp24.dat");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<Pixel> want = ConvertReads(c.file);
    ASSERT_EQ(want.size(), 256u);
    // Loaded into a larger slot: the picture lands at the top-left, the rest is untouched.
    Surface slot(40, 10, 0x00123456);
    ASSERT_EQ(LoadPicture(dir_->Path(c.file).string(), slot), LoadResult::Ok);
    int bad = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 32; ++x) {
        const Pixel got = slot.At(x, y), w = want[static_cast<size_t>(y * 32 + x)];
        for (int sh : {0, 8, 16})
          if (std::abs(static_cast<int>((got >> sh) & 255) - static_cast<int>((w >> sh) & 255)) > c.tolerance) {
            if (++bad < 4) ADD_FAILURE() << x << "," << y << " got " << Hex(got) << " want " << Hex(w);
            break;
          }
      }
    EXPECT_EQ(slot.At(32, 0), 0x00123456u);
    EXPECT_EQ(slot.At(0, 8), 0x00123456u);
    // The full-colour kinds hold the very colours written.
    if (std::string(c.file) != "bpp1.dat" && std::string(c.file).find('4') == std::string::npos &&
        c.tolerance == 0) {
      EXPECT_EQ(want, reference);
    }
  }
  // A smaller slot takes the top-left part; the window background takes the picture's size.
  Surface small(5, 3);
  ASSERT_EQ(LoadPicture(dir_->Path("bpp24.dat").string(), small), LoadResult::Ok);
  EXPECT_EQ(small.At(4, 2), reference[2 * 32 + 4]);
  Surface sized(1, 1);
  ASSERT_EQ(LoadPicture(dir_->Path("topdown.dat").string(), sized, true), LoadResult::Ok);
  EXPECT_EQ(sized.Width(), 32);
  EXPECT_EQ(sized.Height(), 8);
  EXPECT_EQ(sized.At(31, 7), reference[255]);
}

TEST_F(GraphicsLoader, BrokenFilesGiveTheErrorBoxAndNeverCrash) {
  const std::string good = ReadText(dir_->Path("bpp24.dat"));
  const std::string rle = ReadText(dir_->Path("rle8.dat"));
  const size_t rleData = Get32(rle, 10);
  auto with32 = [](std::string b, size_t at, uint32_t v) {
    Put32(b, at, v);
    return b;
  };
  auto withRle = [&](const std::string& stream) { return rle.substr(0, rleData) + stream; };
  std::string coreHuge = ReadText(dir_->Path("core24.dat"));
  coreHuge[18] = coreHuge[19] = coreHuge[20] = coreHuge[21] = static_cast<char>(0xFF);  // 65535 x 65535
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"signature only", "BM"},
      {"not a bitmap", "GIF89a this is not a bitmap at all, only some text to fill it"},
      {"truncated pixels", good.substr(0, good.size() - 10)},
      {"truncated header", good.substr(0, 30)},
      {"height lies", with32(good, 22, 4000)},
      {"width lies", with32(good, 18, 3000)},
      {"huge dimensions", with32(with32(good, 18, 100000), 22, 100000)},
      {"huge top-down", with32(with32(good, 18, 8000), 22, static_cast<uint32_t>(-8000))},
      {"most negative height", with32(good, 22, 0x80000000u)},
      {"zero width", with32(good, 18, 0)},
      {"huge core header", coreHuge},
      {"pixel offset past the end", with32(good, 10, 1u << 30)},
      {"pixel offset inside the header", with32(good, 10, 20)},
      {"unknown header size", with32(good, 14, 77)},
      {"seven bits a pixel", with32(good, 28, 7)},
      {"embedded PNG compression", with32(good, 30, 5)},
      {"RLE8 claimed for 24 bits", with32(good, 30, 1)},
      {"RLE absolute run past the end", withRle(std::string("\x00\x40\x01\x02", 4))},
      {"RLE cut inside a code", withRle(std::string("\x04", 1))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempGame t("j1:\n*SHOW broken.dat\n*TALK\na\nb\nc\nd\n", {{"broken.dat", c.bytes}});
    GfxSession s(t);
    EXPECT_TRUE(s.Ended());
    ASSERT_EQ(s.backend.boxes.size(), 1u);
    EXPECT_EQ(s.backend.boxes[0].title, "KELMOOR CANNOT continue!");
    EXPECT_EQ(s.backend.boxes[0].text, "Unknown Error!");
  }
}

TEST_F(GraphicsLoader, EveryTruncationIsRefusedOrDecodedWithoutACrash) {
  for (const char* file : {"bpp24.dat", "bpp4.dat", "core4.dat", "bpp16.dat", "rle8.dat", "rle4.dat"}) {
    SCOPED_TRACE(file);
    const std::string b = ReadText(dir_->Path(file));
    const bool runLength = std::string(file).rfind("rle", 0) == 0;
    for (size_t n = 0; n < b.size(); ++n) {
      WriteText(dir_->Path("cut.dat"), b.substr(0, n));
      Surface slot(40, 10);
      const LoadResult r = LoadPicture(dir_->Path("cut.dat").string(), slot);
      // Run-length data cut between two codes is a shorter picture; plain rows must be whole.
      if (!runLength) {
        EXPECT_NE(r, LoadResult::Ok) << n;
      }
      EXPECT_NE(r, LoadResult::NotFound);
    }
  }
}

TEST_F(GraphicsLoader, AMissingFileIsNotFound) {
  Surface slot(4, 4);
  EXPECT_EQ(LoadPicture(dir_->Path("nothing.dat").string(), slot), LoadResult::NotFound);
  EXPECT_EQ(LoadPicture(dir_->Dir().string(), slot), LoadResult::NotFound);  // a folder
}


// A bottom-up bitmap with a 40-byte header: `masks` (red, green, blue) follow the header for
// bit-field pictures, `palette` entries (0x00RRGGBB) after them, then `pixels` as stored.
std::string Bitmap(int w, int h, int bpp, uint32_t compression, const std::vector<uint32_t>& masks,
                   const std::vector<Pixel>& palette, const std::string& pixels) {
  std::string b(54, '\0');
  b[0] = 'B';
  b[1] = 'M';
  for (uint32_t m : masks) b.append(reinterpret_cast<const char*>(&m), 4);
  for (Pixel p : palette) b.append(reinterpret_cast<const char*>(&p), 4);
  Put32(b, 10, static_cast<uint32_t>(b.size()));
  b += pixels;
  Put32(b, 2, static_cast<uint32_t>(b.size()));
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<uint32_t>(w));
  Put32(b, 22, static_cast<uint32_t>(h));
  Put32(b, 26, 1 | static_cast<uint32_t>(bpp) << 16);
  Put32(b, 30, compression);
  Put32(b, 46, static_cast<uint32_t>(palette.size()));
  return b;
}

Surface Decoded(const std::string& b) {
  Surface s;
  EXPECT_EQ(DecodeBitmap(reinterpret_cast<const unsigned char*>(b.data()), b.size(), s), LoadResult::Ok);
  return s;
}

TEST(BitmapDecoder, SixteenBitChannelsExpandToTheFullRange) {
  // Every level of every channel: 5-5-5 (plain), 5-6-5 and a 4-4-4 layout by bit fields.
  const struct {
    uint32_t compression;
    std::vector<uint32_t> masks;
    int bits[3];
  } layouts[] = {{0, {}, {5, 5, 5}}, {3, {0xF800, 0x07E0, 0x001F}, {5, 6, 5}}, {3, {0x0F00, 0x00F0, 0x000F}, {4, 4, 4}}};
  for (const auto& l : layouts) {
    SCOPED_TRACE(l.bits[1]);
    const uint32_t m[3] = {l.masks.empty() ? 0x7C00u : l.masks[0], l.masks.empty() ? 0x03E0u : l.masks[1],
                           l.masks.empty() ? 0x001Fu : l.masks[2]};
    std::string pixels;
    for (uint32_t level = 0; level < 64; ++level) {
      uint32_t v = 0;
      for (int c = 0; c < 3; ++c) {
        const int shift = std::countr_zero(m[c]);
        v |= (std::min<uint32_t>(level, (1u << l.bits[c]) - 1) << shift) & m[c];
      }
      pixels += {static_cast<char>(v & 255), static_cast<char>(v >> 8)};
    }
    const Surface s = Decoded(Bitmap(64, 1, 16, l.compression, l.masks, {}, pixels));
    ASSERT_EQ(s.Width(), 64);
    for (uint32_t level = 0; level < 64; ++level) {
      for (int c = 0; c < 3; ++c) {
        const uint32_t max = (1u << l.bits[c]) - 1, v = std::min(level, max);
        const uint32_t want = (v * 255 + max / 2) / max;  // the nearest of 256 levels
        EXPECT_EQ((s.At(static_cast<int>(level), 0) >> (16 - 8 * c)) & 255, want) << "channel " << c << " level " << v;
      }
    }
    EXPECT_EQ(s.At(63, 0), 0x00FFFFFFu);
  }
}

TEST(BitmapDecoder, RunsThatReachPastTheRowOrThePictureAreClipped) {
  const std::vector<Pixel> palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  const Pixel K = 0x000000, R = 0xFF0000, G = 0x00FF00, B = 0x0000FF;
  const struct {
    const char* what;
    std::string runs;  // RLE8 codes of a 4 x 2 picture (the first code is the bottom row)
    std::vector<Pixel> want;  // top row, then bottom row
  } cases[] = {
      {"an encoded run past the row", std::string("\x09\x01\x00\x00\x02\x02\x00\x01", 8), {G, G, K, K, R, R, R, R}},
      {"an absolute run past the row", std::string("\x00\x06\x01\x02\x03\x01\x02\x03\x00\x01", 10), {K, K, K, K, R, G, B, R}},
      {"a delta off the picture", std::string("\x02\x03\x00\x02\x09\x09\x04\x01\x00\x01", 10), {K, K, K, K, B, B, K, K}},
      {"more rows than the picture", std::string("\x01\x01\x00\x00\x01\x02\x00\x00\x04\x03\x00\x00", 12), {G, K, K, K, R, K, K, K}},
      {"no end-of-bitmap code", std::string("\x04\x03", 2), {K, K, K, K, B, B, B, B}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Surface s = Decoded(Bitmap(4, 2, 8, 1, {}, palette, c.runs));
    ASSERT_EQ(s.Height(), 2);
    std::vector<Pixel> got(s.Data().begin(), s.Data().end());
    EXPECT_EQ(got, c.want);
  }
  // RLE4 clips the same way: nine pixels into a row of four.
  const Surface four = Decoded(Bitmap(4, 1, 4, 2, {}, palette, std::string("\x09\x12\x00\x01", 4)));
  EXPECT_EQ(std::vector<Pixel>(four.Data().begin(), four.Data().end()), (std::vector<Pixel>{R, G, R, G}));
}

}  // namespace
}  // namespace km::test

namespace km::test {

// The cache belongs to whoever passes it (each backend has one); a rewritten file is read again.
TEST(GraphicsLoaderCache, ARewrittenFileIsReadAgain) {
  TempGame dir("", {{"c.dat", SolidBmp(4, 4, 0x00FF0000)}});
  PictureCache cache;
  Surface a(4, 4), b(4, 4);
  ASSERT_EQ(LoadPicture(dir.Path("c.dat").string(), a, false, &cache), LoadResult::Ok);
  WriteText(dir.Path("c.dat"), SolidBmp(5, 4, 0x000000FF));
  ASSERT_EQ(LoadPicture(dir.Path("c.dat").string(), b, false, &cache), LoadResult::Ok);
  EXPECT_EQ(a.At(0, 0), 0x00FF0000u);
  EXPECT_EQ(b.At(0, 0), 0x000000FFu);
}

// Pictures and sounds are resolved and checked once per player action: a file that appears or
// changes between two clicks is seen by the second, though not within the action that checked it.
TEST(GraphicsLoaderCache, AFileThatAppearsOrChangesBetweenActionsIsSeen) {
  TempGame game("j1:\n*KEY\nLook\n*KEY\n*SHOW pic.dat\n*KEY\nAgain\n*KEY\n*SHOW pic.dat\n*KEY\nEnd\n*KEY\n*DONE\n",
                {{"pic.dat", SolidBmp(4, 4, 0x00FF0000)}});
  Session s(game.Dir());
  EXPECT_FALSE(s.g().folder.CheckScriptName("late.dat").regular);
  WriteText(game.Path("late.dat"), SolidBmp(4, 4, 0));
  EXPECT_FALSE(s.g().folder.CheckScriptName("late.dat").regular);  // checked in this action already
  ASSERT_TRUE(s.Choose("Look"));
  EXPECT_TRUE(s.g().folder.CheckScriptName("late.dat").regular);
  EXPECT_EQ(s.g().readin.scene.At(0, 0), 0x00FF0000u);
  // Rewritten with the same size: only the time stamp tells the versions apart.
  const fs::path pic = game.Path("pic.dat");
  const auto stamp = fs::last_write_time(pic);
  WriteText(pic, SolidBmp(4, 4, 0x000000FF));
  fs::last_write_time(pic, stamp + std::chrono::seconds(2));
  ASSERT_TRUE(s.Choose("Again"));
  EXPECT_EQ(s.g().readin.scene.At(0, 0), 0x000000FFu);
  EXPECT_TRUE(s.backend.boxes.empty());
}

}  // namespace km::test
