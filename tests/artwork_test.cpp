// The built-in pictures: slot sizes, the mask/picture conventions, and walking frames that move.
#include "graphics/artwork.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../game/tools/stage.h"
#include "compiler.h"
#include "platform/platform.h"
#include "game/game.h"

namespace km {
namespace {

struct Pair {
  std::string name;
  const Surface* mask;
  const Surface* picture;
  int imgW, imgH;  // the built-in image at the slot's top-left
  int drawnH;      // rows that the commands ever draw of it
};

std::vector<Pair> AllPairs(const SpriteHolder& s, const GuestHolder& g) {
  std::vector<Pair> v;
  for (int i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i);
    v.push_back({"R" + n, &s.MATR[i], &s.PIRR[i], 56, 95, 95});
    v.push_back({"L" + n, &s.MATL[i], &s.PIRL[i], 56, 95, 95});
    v.push_back({"U" + n, &s.MATU[i], &s.PIRU[i], 48, 88, 88});
    v.push_back({"D" + n, &s.MATD[i], &s.PIRD[i], 56, 95, 89});  // drawn 61 x 89
  }
  v.push_back({"TMAT/tclip", &s.TMAT, &s.tclip, 56, 95, 95});
  for (int i = 0; i < GuestHolder::kSlots; ++i)
    v.push_back({"guest" + std::to_string(i), &g.guestmat[i], &g.guest[i], 56, 95, 95});
  return v;
}

bool InClassicPalette(Pixel p) {
  static const std::set<Pixel> kColours = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                           0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                           0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  return kColours.count(p) > 0;
}

// Number of 8-connected regions of black mask pixels.
int FigureRegions(const Surface& mask) {
  const int w = mask.Width(), h = mask.Height();
  std::vector<char> seen(static_cast<size_t>(w) * h, 0);
  int regions = 0;
  std::vector<std::pair<int, int>> stack;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (mask.At(x, y) != kBlack || seen[y * w + x]) continue;
      ++regions;
      stack.push_back({x, y});
      seen[y * w + x] = 1;
      while (!stack.empty()) {
        auto [cx, cy] = stack.back();
        stack.pop_back();
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = cx + dx, ny = cy + dy;
            if (nx < 0 || ny < 0 || nx >= w || ny >= h || seen[ny * w + nx] || mask.At(nx, ny) != kBlack)
              continue;
            seen[ny * w + nx] = 1;
            stack.push_back({nx, ny});
          }
      }
    }
  return regions;
}

class ArtworkTest : public ::testing::Test {
 protected:
  SpriteHolder sprites;
  GuestHolder guests;
};

TEST_F(ArtworkTest, SlotsHaveTheirCataloguedSizes) {
  struct Row {
    const char* name;
    const Surface* s;
    int w, h;
  };
  std::vector<Row> rows = {{"TMAT", &sprites.TMAT, 57, 97}, {"tclip", &sprites.tclip, 57, 97}};
  for (int i = 0; i < 2; ++i) {
    rows.push_back({"BIGCLIP", &sprites.BIGCLIP[i], 105, 73});
    rows.push_back({"BCLIP", &sprites.BCLIP[i], 57, 97});
    rows.push_back({"rbclip", &sprites.rbclip[i], 137, 97});
    rows.push_back({"CLIP", &sprites.CLIP[i], 57, 97});
  }
  for (int i = 0; i < 3; ++i) {
    for (const Surface* s : {&sprites.MATD[i], &sprites.PIRD[i], &sprites.MATL[i], &sprites.PIRL[i],
                             &sprites.MATR[i], &sprites.PIRR[i]})
      rows.push_back({"MATD/PIRD/MATL/PIRL/MATR/PIRR", s, 57, 97});
    rows.push_back({"MATU", &sprites.MATU[i], 49, 89});
    rows.push_back({"PIRU", &sprites.PIRU[i], 49, 89});
  }
  for (int i = 0; i < GuestHolder::kSlots; ++i) {
    rows.push_back({"guest", &guests.guest[i], 345, 417});
    rows.push_back({"guestmat", &guests.guestmat[i], 345, 417});
  }
  for (const Row& r : rows) {
    EXPECT_EQ(r.s->Width(), r.w) << r.name;
    EXPECT_EQ(r.s->Height(), r.h) << r.name;
  }

  Surface start;
  DrawStartPicture(start);
  EXPECT_EQ(start.Width(), 640);
  EXPECT_EQ(start.Height(), 378);
}

// The start picture is painted by code, not read from a file: any change to how it is painted
// must leave every byte as it was. FNV-1a over the pixels, row by row.
TEST(Artwork, TheStartPictureKeepsEveryPixel) {
  Surface start;
  DrawStartPicture(start);
  uint64_t hash = 1469598103934665603ull;
  for (int y = 0; y < start.Height(); ++y)
    for (int x = 0; x < start.Width(); ++x)
      for (int shift = 0; shift < 32; shift += 8) {
        hash ^= (start.At(x, y) >> shift) & 0xFF;
        hash *= 1099511628211ull;
      }
  EXPECT_EQ(hash, 0xea4a15d6da3611b8ull);
}

TEST_F(ArtworkTest, MaskedPairsFollowTheConventions) {
  for (const Pair& p : AllPairs(sprites, guests)) {
    SCOPED_TRACE(p.name);
    const Surface& m = *p.mask;
    const Surface& pic = *p.picture;
    ASSERT_EQ(m.Width(), pic.Width());
    ASSERT_EQ(m.Height(), pic.Height());
    int figure = 0, badMask = 0, colourOnClear = 0, offPalette = 0, outsideDrawn = 0;
    for (int y = 0; y < m.Height(); ++y)
      for (int x = 0; x < m.Width(); ++x) {
        const Pixel mk = m.At(x, y), px = pic.At(x, y);
        if (mk != kWhite && mk != kBlack) ++badMask;
        if (mk == kWhite && px != kBlack) ++colourOnClear;
        if (!InClassicPalette(px)) ++offPalette;
        if (mk == kBlack) {
          ++figure;
          if (x >= p.imgW || y >= p.drawnH) ++outsideDrawn;
        }
      }
    EXPECT_EQ(badMask, 0) << "mask pixels neither white nor black";
    EXPECT_EQ(colourOnClear, 0) << "picture not black where the background shows";
    EXPECT_EQ(offPalette, 0) << "picture colours outside the 16 classic colours";
    EXPECT_EQ(outsideDrawn, 0) << "figure outside the image or below the rows that are drawn";
    // A whole figure with background around it: one region, clear corners, no solid box.
    EXPECT_EQ(FigureRegions(m), 1);
    EXPECT_GT(figure, p.imgW * p.imgH / 8);
    EXPECT_LT(figure, p.imgW * p.imgH / 2);
    for (auto [x, y] : {std::pair{0, 0}, {p.imgW - 1, 0}, {0, p.drawnH - 1}, {p.imgW - 1, p.drawnH - 1}})
      EXPECT_EQ(m.At(x, y), kWhite) << "corner " << x << "," << y;
  }
}

TEST_F(ArtworkTest, WalkingFramesMoveAndFaceTheirWay) {
  const struct {
    const char* dir;
    const Surface* masks;
  } dirs[] = {{"right", sprites.MATR}, {"left", sprites.MATL}, {"up", sprites.MATU}, {"down", sprites.MATD}};
  // Cycles of the walks: 0,1,2,1,... for the side views and 0,1,2,0,... for the others, so every
  // neighbouring pair must change the silhouette (legs and arms, not just colours).
  for (const auto& d : dirs)
    for (auto [a, b] : {std::pair{0, 1}, {1, 2}, {2, 0}})
      EXPECT_NE(d.masks[a].Data(), d.masks[b].Data()) << d.dir << " frames " << a << " and " << b;

  // Facing: a walker's head sits forward of the middle of the image, nose first.
  auto lean = [](const Surface& m, int w) {
    long sum = 0, n = 0;
    for (int y = 0; y < 20; ++y)  // the head
      for (int x = 0; x < w; ++x)
        if (m.At(x, y) == kBlack) sum += x, ++n;
    return static_cast<double>(sum) / std::max(1L, n);
  };
  for (int i = 0; i < 3; ++i) {
    const double mid = 27.5;
    EXPECT_GT(lean(sprites.MATR[i], 56), mid) << "right frame " << i << " faces backwards";
    EXPECT_LT(lean(sprites.MATL[i], 56), mid) << "left frame " << i << " faces backwards";
  }
}

// Lowest row of a mask's figure among its first `rows` rows (the rows a command draws), or -1.
int LowestFigureRow(const Surface& mask, int rows) {
  for (int y = std::min(rows, mask.Height()) - 1; y >= 0; --y)
    for (int x = 0; x < mask.Width(); ++x)
      if (mask.At(x, y) == kBlack) return y;
  return -1;
}

// Where the demo script leaves a figure standing: the scene, the figure's mask, the column of
// its middle, the row of its top edge and how many of its rows are drawn.
struct Stand {
  int line;
  std::string scene;
  const Surface* mask;
  int middle, top, rows;
};

// Follows the demo script's placings and walks with the masks they use: the player's built-in
// frames and the guest series the script loads (single objects loaded with *XLOADGUEST are not
// people and are left out).
std::vector<Stand> DemoStands(const std::vector<std::string>& lines, const std::filesystem::path& art,
                              const SpriteHolder& sprites, std::vector<Surface>& masks) {
  masks.reserve(lines.size());  // keeps the pointers into it valid
  std::vector<Stand> stands;
  std::string scene;
  std::vector<const Surface*> slot(11, nullptr);
  int w = 0, h = 0, slotNumber = 0;
  auto num = [&](size_t i) { return i < lines.size() ? std::atoi(lines[i].c_str()) : 0; };
  auto fields = [](const std::string& line) {
    std::vector<int> f;
    std::istringstream in(line.substr(line.find(' ') + 1));
    for (int v; in >> v;) f.push_back(v);
    f.resize(4);
    return f;
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    const int digit = l.empty() ? 0 : l.back() - '0';
    auto begins = [&](const char* k) { return l.rfind(k, 0) == 0; };
    if (begins("*SHOW ")) {
      scene = l.substr(6);
    } else if (begins("*LOADGUEST")) {
      const int count = num(i + 1);
      w = num(i + 2), h = num(i + 3);
      for (int k = 0; k < count && k < 11; ++k) {
        masks.emplace_back(345, 417, kWhite);
        EXPECT_EQ(LoadPicture((art / (lines[i + 5] + std::to_string(k + 1) + ".dat")).string(), masks.back()),
                  LoadResult::Ok)
            << lines[i + 5] << k + 1;
        slot[k] = &masks.back();
      }
      slotNumber = count + 1;
    } else if (begins("*XLOADGUEST")) {
      w = num(i + 1), h = num(i + 2);
      if (slotNumber >= 1 && slotNumber <= 11) slot[slotNumber - 1] = nullptr;
    } else if (begins("*BSET") || begins("*WSET")) {
      slotNumber = digit;
      if (digit >= 1 && slot[digit - 1])
        stands.push_back({int(i + 1), scene, slot[digit - 1], num(i + 1) + w / 2, 400 - num(i + 2),
                          begins("*BSET") ? std::min(88, h) : h});
    } else if (l.size() > 3 && l[0] == '*' && l.find(' ') == std::string::npos &&
               std::isdigit(static_cast<unsigned char>(l.back()))) {
      slotNumber = digit;  // the other slot-numbered commands
    }
    // Walks end where their last step is drawn.
    const struct {
      const char* keyword;
      bool guest;
      int base;
      bool rowOfStart;
    } walks[] = {
        {"*RIGHT ", false, 386, false}, {"*LEFT ", false, 386, false},  {"*UP ", false, 386, false},
        {"*DOWN ", false, 386, false},  {"*GRIGHT ", true, 386, false}, {"*GLEFT ", true, 386, true},
        {"*GUP ", true, 386, false},    {"*GDOWN ", true, 386, false},  {"*XGLEFT ", true, 400, true}};
    for (const auto& walk : walks) {
      if (!begins(walk.keyword)) continue;
      const std::vector<int> f = fields(l);
      const Surface* mask = walk.guest ? slot[0] : &sprites.MATR[1];
      const int width = walk.guest ? w : 56;
      if (mask && f[2] >= 0 && f[2] + width <= 640)  // still in the scene when it stops
        stands.push_back({int(i + 1), scene, mask, f[2] + width / 2,
                          walk.base - (walk.rowOfStart ? f[1] : f[3]), walk.guest ? h : 95});
    }
  }
  return stands;
}

// People stand on the ground of their scene, or behind a counter with the counter's top just
// below what shows of them: nobody floats above a floor or stands on a counter.
TEST_F(ArtworkTest, DemoFiguresStandOnTheGroundOrBehindACounter) {
  namespace fs = std::filesystem;
  std::ifstream in(fs::path(KM_SOURCE_DIR) / "game" / "story.src");
  std::stringstream text;
  text << in.rdbuf();
  std::vector<Surface> masks;
  const std::vector<Stand> stands =
      DemoStands(SplitLines(text.str()), fs::path(KM_KELC).parent_path() / "game", sprites, masks);
  ASSERT_GT(stands.size(), 40u);
  std::set<std::string> counters;
  for (const Stand& s : stands) {
    SCOPED_TRACE("story.src:" + std::to_string(s.line) + " in " + s.scene);
    const int feet = s.top + LowestFigureRow(*s.mask, s.rows);
    ASSERT_GE(feet, s.top) << "nothing of the figure is drawn";
    const int ground = art::stage::GroundTop(s.scene);
    ASSERT_GE(ground, 0) << "a figure in a scene without ground";
    EXPECT_LT(feet, 370);
    if (feet >= ground) continue;
    const art::stage::Counter* c = art::stage::CounterIn(s.scene);
    ASSERT_NE(c, nullptr) << "feet on row " << feet << ", above the ground at " << ground;
    EXPECT_TRUE(s.middle >= c->left && s.middle <= c->right) << "not behind the counter";
    EXPECT_EQ(feet + 1, c->top) << "the figure floats above the counter or stands on it";
    counters.insert(s.scene);
  }
  EXPECT_EQ(counters.size(), std::size(art::stage::kCounters)) << "every counter has someone behind it";
}

}  // namespace
}  // namespace km
