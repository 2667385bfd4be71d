// The guest bank loaders and their SlotNumber rules.
#include "graphics_fixtures.h"

namespace km::test {
namespace {

std::map<std::string, std::string> GuestFiles() {
  std::map<std::string, std::string> f;
  for (int i = 1; i <= 11; ++i) {
    f["GUY" + std::to_string(i) + ".dat"] = SolidBmp(4, 4, 0x00100000u * static_cast<Pixel>(i));
    f["GUYM" + std::to_string(i) + ".dat"] = SolidBmp(4, 4, 0x00000100u * static_cast<Pixel>(i));
  }
  f["ONE.dat"] = SolidBmp(4, 4, 0x00ABCDEF);
  f["ONEM.dat"] = SolidBmp(4, 4, 0x00FEDCBA);
  return f;
}

TEST(GraphicsGuests, LoadGuestFillsPicturesThenMasksAndLeavesSlotNumberPastTheSeries) {
  TempGame t(std::string("j1:\n*LOADGUEST\n3\n60\n90\nGUY\nGUYM\n") + kPause + "*XLOADGUEST\n30\n40\nONE\nONEM\n" +
                 kPause + "*WSET3\n0\n0\n*XLOADGUEST\n31\n41\nONE\nONEM\n" + kPause,
             GuestFiles());
  GfxSession s(t);
  Game& g = s.g();
  ASSERT_FALSE(s.Ended()) << s.LastBoxText();
  EXPECT_EQ(g.FrameCount, 3);
  EXPECT_EQ(g.PicWidth, 60);  // the lines' sizes, not the bitmaps'
  EXPECT_EQ(g.PicHeight, 90);
  EXPECT_EQ(g.SlotNumber, 4);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(g.guest.guest[i].At(3, 3), 0x00100000u * static_cast<Pixel>(i + 1));
    EXPECT_EQ(g.guest.guestmat[i].At(3, 3), 0x00000100u * static_cast<Pixel>(i + 1));
  }
  const Pixel untouched = g.guest.guest[3].At(0, 0);
  EXPECT_NE(untouched, 0x00400000u);
  // *XLOADGUEST right after places its pair behind the series.
  ASSERT_TRUE(s.Continue());
  EXPECT_EQ(g.FrameCount, 1);
  EXPECT_EQ(g.guest.guest[3].At(0, 0), 0x00ABCDEFu);
  EXPECT_EQ(g.guest.guestmat[3].At(0, 0), 0x00FEDCBAu);
  EXPECT_EQ(g.SlotNumber, 4);  // not changed by *XLOADGUEST
  // After *WSET3 it replaces slot 2.
  ASSERT_TRUE(s.Continue());
  EXPECT_EQ(g.guest.guest[2].At(0, 0), 0x00ABCDEFu);
  EXPECT_EQ(g.PicWidth, 31);
}

TEST(GraphicsGuests, EmptySeriesReadsBothNameLinesAndLoadsNothing) {
  TempGame t(std::string("j1:\n*LOADGUEST\n0\n60\n90\nNOPE\n*TALK\nx\ny\nz\nw\n"), GuestFiles());
  GfxSession s(t);
  Game& g = s.g();
  // The *TALK line is taken as the mask base name; the script then reads "x" and so on as text.
  EXPECT_EQ(g.FrameCount, 0);
  EXPECT_EQ(g.SlotNumber, 1);
  EXPECT_TRUE(s.Ended());
  EXPECT_EQ(s.LastBoxText(), "Unknown Error!");  // no *TALK was seen: the script ran off its end
}

TEST(GraphicsGuests, SlotsOutsideTheBankEndTheGame) {
  struct Case {
    const char* lines;
    const char* box;
  } cases[] = {
      {"*LOADGUEST\n12\n4\n4\nGUY\nGUYM\n", "Unknown Error!"},  // slot 11
      {"*LOADGUEST\n11\n4\n4\nGUY\nGUYM\n*XLOADGUEST\n4\n4\nONE\nONEM\n", "Unknown Error!"},  // SlotNumber 12
      {"*BSAXY0\n*XLOADGUEST\n4\n4\nONE\nONEM\n", "Unknown Error!"},  // SlotNumber 0
      {"*XLOADGUEST\n4\n4\nONE\nONEM\n", "Unknown Error!"},  // SlotNumber starts at 0
      {"*LOADGUEST\n2\n4\n4\nGUY\nNOMASK\n", "KELMOOR files not found!"},
      {"*BSAXY1\n*XLOADGUEST\n4\n4\nONE\nNOMASK\n", "KELMOOR files not found!"},
      {"*LOADGUEST\n11\n4\n4\nGUY\nGUYM\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    TempGame t(std::string("j1:\n") + c.lines + kPause, GuestFiles());
    GfxSession s(t);
    EXPECT_EQ(s.Ended(), *c.box != '\0');
    EXPECT_EQ(s.LastBoxText(), c.box);
  }
}

}  // namespace
}  // namespace km::test
