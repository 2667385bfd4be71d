// People, robots, vehicles and small objects of the demo, drawn on transparent canvases.
#pragma once

#include "canvas.h"

namespace art {

// A 5 x 7 capital-letter font for signs.
inline const char* Glyph(char ch) {
  // Each string lists a glyph's pixels row by row, five characters to a row and top row first,
  // with '#' for ink. Text reads row r, column k at index r * 5 + k, so a dropped or added space
  // shifts everything after it.
  switch (ch) {
    case 'A':
      return " ### #   ##   #######   ##   ##   #";
    case 'B':
      return "#### #   ##   ##### #   ##   ##### ";
    case 'C':
      return " ### #   ##    #    #    #   # ### ";
    case 'D':
      return "#### #   ##   ##   ##   ##   ##### ";
    case 'E':
      return "######    #    #### #    #    #####";
    case 'F':
      return "######    #    #### #    #    #    ";
    case 'G':
      return " ### #   ##    # ####   ##   # ####";
    case 'H':
      return "#   ##   ##   #######   ##   ##   #";
    case 'I':
      return " ###   #    #    #    #    #   ### ";
    case 'K':
      return "#   ##  # # #  ##   # #  #  # #   #";
    case 'L':
      // Shows the layout plainly: six rows of "#    " and then a full "#####".
      return "#    #    #    #    #    #    #####";
    case 'M':
      return "#   ### ### # ##   ##   ##   ##   #";
    case 'N':
      return "#   ###  ## # ##  ###   ##   ##   #";
    case 'O':
      return " ### #   ##   ##   ##   ##   # ### ";
    case 'P':
      return "#### #   ##   ##### #    #    #    ";
    case 'R':
      return "#### #   ##   ##### # #  #  # #   #";
    case 'S':
      return " #####    #     ###     #    ##### ";
    case 'T':
      return "#####  #    #    #    #    #    #  ";
    case 'U':
      return "#   ##   ##   ##   ##   ##   # ### ";
    case 'W':
      return "#   ##   ##   ##   ## # ### ###   #";
    case 'X':
      return "#   ##   # # #   #   # # #   ##   #";
    case 'Y':
      return "#   ##   # # #   #    #    #    #  ";
    case 'Z':
      return "#####    #   #   #   #   #    #####";
    case '0':
      // The diagonal stroke inside tells zero apart from the letter O.
      return " ### #   ##  ### # ###  ##   # ### ";
    case '1':
      return "  #   ##    #    #    #    #   ### ";
    case '2':
      return " ### #   #    #   #   #   #   #####";
    case '5':
      return "######    ####     #    ##   # ### ";
    case '3':
      return "#####   #   #     #     ##   # ### ";
    case '4':
      return "   #   ##  # # #  # #####   #    # ";
    case '6':
      return "  ## #    #    #### #   ##   # ### ";
    case '7':
      return "#####    #   #   #   #    #    #   ";
    case '8':
      return " ### #   ##   # ### #   ##   # ### ";
    case '9':
      return " ### #   ##   # ####    #   #  ##  ";
    case 'J':
      return "  ###   #    #    #    # #  #  ##  ";
    case 'Q':
      return " ### #   ##   ##   ## # ##  #  ## #";
    case 'V':
      return "#   ##   ##   ##   ##   # # #   #  ";
    case '+':
      return "       #    #  #####  #    #       ";
    case '-':
      return "               #####               ";
    case '!':
      return "  #    #    #    #    #         #  ";
    case ':':
      return "      ##   ##         ##   ##      ";
    case ',':
      return "                     ##   ##  #    ";
    case '.':
      return "                          ##   ##  ";
    default:
      // Lower-case letters, spaces and other characters without a drawing end here; Text leaves a
      // blank cell for them.
      return nullptr;
  }
}

// Writes `text` with its top-left at (x, y), each font pixel drawn as a scale x scale block.
inline void Text(Canvas& c, int x, int y, const std::string& text, Rgb color, int scale = 1) {
  int cx = x;
  for (char ch : text) {
    const char* g = Glyph(ch);
    if (g) {
      // The copy gives the glyph a length, so the size test below stops a short string from being
      // read past its end.
      const std::string rows(g);
      for (int r = 0; r < 7; ++r)
        for (int k = 0; k < 5; ++k)
          if (size_t(r * 5 + k) < rows.size() && rows[size_t(r * 5 + k)] == '#')
            c.Rect(cx + k * scale, y + r * scale, scale, scale, color);
    }
    // Advances for unknown characters too, which is how a space gets its width. Five columns plus
    // one of gap make 6, times the scale.
    cx += 6 * scale;
  }
}
// Drops the gap after the last letter: three letters at scale 1 take 3 * 6 - 1 = 17 pixels. An
// empty text gives -scale.
inline int TextWidth(const std::string& text, int scale = 1) { return int(text.size()) * 6 * scale - scale; }

// A sign board with centred lettering.
inline void Sign(Canvas& c, int x, int y, int w, int h, const std::string& text, Rgb board, Rgb ink,
                 int scale = 2) {
  c.OutlinedRect(x, y, w, h, board);
  // A light line just inside the top border; it must follow the board fill to be seen.
  c.Rect(x + 1, y + 1, w - 2, 1, pal::White);
  // Centres the text in both directions: five letters at scale 2 are 58 wide, so a board of 100
  // starts them 21 in. Text wider than the board gives a negative offset and sticks out on both
  // sides, as only the canvas edge clips it.
  Text(c, x + (w - TextWidth(text, scale)) / 2, y + (h - 7 * scale) / 2, text, ink, scale);
}

// The choices Person draws from. coatDark serves as the shaded side of the clothes, one trouser
// leg, the cap's peak and the helmet, so changing it affects several parts.
struct Look {
  Rgb skin = pal::Skin, hair = pal::Umber, coat = pal::Teal, coatDark = pal::Slate, legs = pal::Slate,
      shoes = pal::Ink, trim = pal::Gold;
  // None and Bun are hair styles in the hair colour; Hood takes the coat colour, and Brim is drawn
  // in the hair colour with a trim band.
  enum Hat { None, Cap, Helmet, Hood, Brim, Bun } hat = None;
  bool robe = false;  // long robe or dress instead of trousers
  // Replaces the head, neck and hands with metal ones, so skin, hair and hat have no effect.
  bool robot = false;
};

// A standing or walking person in a 56 x 95 box; phase 0..2 swings the legs and arms.
inline Canvas Person(const Look& k, int phase) {
  Canvas c(56, 95);
  // Phase 0 swings by 6 pixels, 1 stands straight and 2 swings the other way; other values act
  // like 2.
  const double sw = phase == 1 ? 0.0 : (phase == 0 ? 6.0 : -6.0);
  const double cx = 28;
  if (k.robe) {
    // The hem moves by only 0.3 of the swing, 1.8 pixels, while the shoes below take the full 6.
    c.Polygon({{cx - 10, 36}, {cx + 10, 36}, {cx + 16 + sw * 0.3, 88}, {cx - 16 + sw * 0.3, 88}}, k.coat);
    // A strip on every second row, drifting right one pixel for every four rows down, shades the
    // robe as a slanting fold.
    for (int y = 40; y < 88; y += 2) c.Rect(int(cx + 3 + (y - 36) * 0.25), y, 6, 1, k.coatDark);
    c.Rect(int(cx - 10 + sw), 88, 8, 5, k.shoes);
    c.Rect(int(cx + 3 - sw), 88, 8, 5, k.shoes);
  } else {
    // legs
    c.Polygon({{cx - 8, 58}, {cx - 1, 58}, {cx - 3 + sw, 89}, {cx - 10 + sw, 89}}, k.legs);
    // Swings against the first leg, and the darker colour keeps the two apart where they cross.
    c.Polygon({{cx + 1, 58}, {cx + 8, 58}, {cx + 10 - sw, 89}, {cx + 3 - sw, 89}}, k.coatDark);
    c.Rect(int(cx - 12 + sw), 88, 10, 5, k.shoes);
    c.Rect(int(cx + 2 - sw), 88, 10, 5, k.shoes);
  }
  // torso
  c.Polygon({{cx - 11, 27}, {cx + 11, 27}, {cx + 10, 60}, {cx - 10, 60}}, k.coat);
  // The right side of the torso is darker, matching the light from the left used by ShadedEllipse.
  c.Polygon({{cx + 4, 27}, {cx + 11, 27}, {cx + 10, 60}, {cx + 5, 60}}, k.coatDark);
  // The belt is drawn before the arms so that they pass in front of it.
  c.Rect(int(cx - 10), 54, 20, 3, k.trim);
  // arms
  c.Polygon({{cx - 13, 29}, {cx - 8, 29}, {cx - 9 - sw * 0.6, 54}, {cx - 14 - sw * 0.6, 54}}, k.coat);
  // The shoulder ends stay fixed and only the lower ends move. Each arm swings against the leg on
  // its own side: in phase 0 the left foot goes 6 right while the left hand goes 3.6 left.
  c.Polygon({{cx + 8, 29}, {cx + 13, 29}, {cx + 14 + sw * 0.6, 54}, {cx + 9 + sw * 0.6, 54}}, k.coatDark);
  // The hands repeat the arms' 0.6 factor; change one and the hands come off the sleeves.
  c.Ellipse(cx - 11.5 - sw * 0.6, 56, 3, 3, k.robot ? pal::Steel : k.skin);
  c.Ellipse(cx + 11.5 + sw * 0.6, 56, 3, 3, k.robot ? pal::Steel : k.skin);
  // neck and head
  c.Rect(int(cx - 3), 22, 6, 6, k.robot ? pal::BlueGrey : k.skin);
  if (k.robot) {
    c.Rect(int(cx - 10), 5, 20, 18, pal::Steel);
    c.Rect(int(cx + 3), 5, 7, 18, pal::BlueGrey);
    c.Rect(int(cx - 8), 10, 16, 5, pal::Cyan);
    c.Rect(int(cx - 8), 10, 16, 1, pal::White);
    c.Line(cx, 5, cx, 0, pal::Steel);
    // Painted after the antenna line, whose last pixel it replaces.
    c.Put(int(cx), 0, pal::Red);
  } else {
    // The ball brings its own ink rim, so the face stays outlined where hair or a hat does not
    // cover it.
    c.ShadedEllipse(cx, 14, 9.5, 10.5, k.skin, pal::SkinDark);
    c.Rect(int(cx - 5), 13, 2, 2, pal::Ink);
    c.Rect(int(cx + 3), 13, 2, 2, pal::Ink);
    c.Rect(int(cx - 2), 19, 5, 1, pal::SkinDark);
    switch (k.hat) {
      case Look::None:
        // The last two points turn back inwards at row 7 and cut a notch, which leaves the
        // forehead and face free.
        c.Polygon({{cx - 10, 12}, {cx - 8, 4}, {cx, 2}, {cx + 8, 4}, {cx + 10, 12}, {cx + 6, 7}, {cx - 6, 7}},
                  k.hair);
        break;
      case Look::Cap:
        c.Polygon({{cx - 10, 10}, {cx - 7, 2}, {cx + 7, 2}, {cx + 10, 10}}, k.trim);
        // The peak starts at cx - 12, two pixels beyond the crown on the left only, so the cap
        // points left.
        c.Rect(int(cx - 12), 9, 16, 3, k.coatDark);
        break;
      case Look::Helmet:
        c.Polygon({{cx - 11, 12}, {cx - 9, 2}, {cx + 9, 2}, {cx + 11, 12}}, k.coatDark);
        c.Rect(int(cx - 11), 10, 22, 3, k.trim);
        break;
      case Look::Hood:
        // One outline runs up the outside and back along the inside, leaving an opening for the
        // face below row 7.
        c.Polygon({{cx - 11, 20},
                   {cx - 10, 4},
                   {cx, 0},
                   {cx + 10, 4},
                   {cx + 11, 20},
                   {cx + 7, 20},
                   {cx + 7, 7},
                   {cx - 7, 7},
                   {cx - 7, 20}},
                  k.coat);
        break;
      case Look::Brim:
        // The brim goes first, then the crown over it, then the band over the crown.
        c.Rect(int(cx - 15), 6, 30, 3, k.hair);
        c.Polygon({{cx - 8, 7}, {cx - 6, 0}, {cx + 6, 0}, {cx + 8, 7}}, k.hair);
        c.Rect(int(cx - 8), 4, 16, 2, k.trim);
        break;
      case Look::Bun:
        c.Polygon({{cx - 10, 14}, {cx - 8, 4}, {cx, 2}, {cx + 8, 4}, {cx + 10, 14}, {cx + 6, 7}, {cx - 6, 7}},
                  k.hair);
        // The bun reaches above row 0; Put clips that part away.
        c.Ellipse(cx, 1.5, 5, 3, k.hair);
        break;
    }
  }
  // Must come last: it inks the unset neighbours of whatever is drawn by then, so a part added
  // later would have no outline.
  c.OutlineCoverage();
  return c;
}

// The part of a figure that shows above a counter or a window sill: its top `rows` rows.
inline Canvas Above(const Canvas& figure, int rows) {
  // Keeps the full size of the figure, so the result can be pasted at the same position as the
  // whole one.
  Canvas c(figure.W(), figure.H());
  // With rows = 40, rows 0 to 39 remain. The outline is not redrawn, so the cut edge carries no
  // ink line and can meet the counter directly.
  for (int y = 0; y < rows && y < figure.H(); ++y)
    for (int x = 0; x < figure.W(); ++x)
      if (figure.IsSet(x, y)) c.Put(x, y, figure.Get(x, y));
  return c;
}

// The gate police: a wheeled robot, 60 x 100; phase turns the wheels and blinks the light.
inline Canvas CopRobot(int phase) {
  Canvas c(60, 100);
  c.Rect(28, 2, 4, 10, pal::Steel);
  c.Ellipse(30, 3, 4, 4, phase == 1 ? pal::Red : pal::Neon);
  c.Rect(14, 12, 32, 26, pal::Steel);
  c.Rect(34, 12, 12, 26, pal::BlueGrey);
  c.Rect(18, 18, 24, 8, pal::Cyan);
  c.Rect(18, 18, 24, 2, pal::White);
  // The red eye slides along the visor, to x = 20, 26 and 32 in phases 0, 1 and 2.
  c.Rect(20 + phase * 6, 20, 4, 4, pal::Red);
  c.Polygon({{10, 40}, {50, 40}, {46, 80}, {14, 80}}, pal::Mist);
  c.Polygon({{34, 40}, {50, 40}, {46, 80}, {34, 80}}, pal::Steel);
  // The lettering is 17 pixels wide, so it runs from x = 19 to 35 across both body shades and must
  // follow them.
  Text(c, 19, 50, "POL", pal::Slate);
  c.Rect(2, 42, 8, 26, pal::Steel);
  c.Rect(50, 42, 8, 26, pal::BlueGrey);
  for (int w = 0; w < 2; ++w) {
    const double x = w ? 40 : 20;
    c.ShadedEllipse(x, 88, 10, 10, pal::Steel, pal::Slate);
    // Each phase turns the spoke by 1.05 radians, about 60 degrees. A line through the hub looks
    // the same after 180, so three phases make a smooth loop. Adding w sets the second wheel at a
    // different angle.
    const double a = phase * 1.05 + w;
    c.Line(x - 6 * std::cos(a), 88 - 6 * std::sin(a), x + 6 * std::cos(a), 88 + 6 * std::sin(a), pal::Ink);
  }
  c.OutlineCoverage();
  return c;
}

// A desert robot dog, 60 x 40, facing left; phase 0..2 moves the legs.
inline Canvas RobotDog(int phase) {
  Canvas c(60, 40);
  const double sw = phase == 1 ? 0.0 : (phase == 0 ? 4.0 : -4.0);
  for (int k = 0; k < 4; ++k) {
    // Neighbouring legs swing in opposite directions: in phase 0 the hips at 14, 24, 34 and 44
    // have their feet at 10, 28, 30 and 48.
    const double x = 14 + k * 10 + ((k % 2) ? sw : -sw);
    c.Line(14 + k * 10, 26, x, 37, k % 2 ? pal::Slate : pal::Steel, 3);
  }
  // The body is painted after the legs and so overlaps their upper ends.
  c.ShadedEllipse(30, 22, 18, 8, pal::Mist, pal::Steel);
  c.ShadedEllipse(10, 14, 8, 7, pal::Mist, pal::Steel);
  c.Rect(2, 15, 6, 3, pal::Steel);
  c.Rect(7, 11, 3, 3, pal::Red);
  c.Line(12, 8, 14, 2, pal::Steel);
  c.Put(14, 1, pal::Neon);
  // The tail's tip drops from row 10 to 12 to 14 with the phase while its root stays put.
  c.Line(47, 20, 56, 10 + phase * 2, pal::Steel, 2);
  c.OutlineCoverage();
  return c;
}

// The air taxi, 150 x 80; phase 0..3 changes the jet flame and bobs the body.
inline Canvas AirTaxi(int phase) {
  Canvas c(150, 80);
  // Gives 0, 2, 2, 0 over phases 0 to 3. Every part below adds bob to its y, so a new part must do
  // the same or it will drift against the body.
  const int bob = (phase == 1 || phase == 2) ? 2 : 0;
  // Alternates between 10 and 18.
  const int flame = 10 + (phase % 2) * 8;
  // The tip stays at x = 6 and the base moves between x = 28 and 36. The hull drawn later hides
  // what lies beyond about 28, so the longer flame shows as a slimmer one.
  c.Polygon({{6, 44.0 + bob}, {6.0 + flame + 12, 38.0 + bob}, {6.0 + flame + 12, 54.0 + bob}}, pal::Gold);
  c.Polygon({{14, 45.0 + bob}, {6.0 + flame + 12, 42.0 + bob}, {6.0 + flame + 12, 50.0 + bob}}, pal::White);
  // Drawn before the hull, which covers its lower half and leaves a dome.
  c.ShadedEllipse(82, 32 + bob, 26, 18, pal::Cyan, pal::Teal);
  c.Rect(70, 24 + bob, 6, 8, pal::White);
  c.Polygon({{28, 40.0 + bob}, {130, 36.0 + bob}, {146, 48.0 + bob}, {132, 60.0 + bob}, {30, 60.0 + bob}},
            pal::Gold);
  c.Polygon({{30, 52.0 + bob}, {136, 52.0 + bob}, {132, 60.0 + bob}, {30, 60.0 + bob}}, pal::Sand);
  c.Polygon({{34, 40.0 + bob}, {46, 20.0 + bob}, {56, 20.0 + bob}, {52, 40.0 + bob}}, pal::Red);
  // Every third lamp is lit: 0 and 3 in phase 0, 2 and 5 in phase 1, 1 and 4 in phase 2, so the
  // light runs towards the tail.
  for (int i = 0; i < 6; ++i)
    c.Rect(56 + i * 12, 46 + bob, 7, 3, (i + phase) % 3 == 0 ? pal::Neon : pal::Umber);
  // Shares rows with the last lamps, so it is drawn after them to stay readable.
  Text(c, 96, 46 + bob, "TAXI", pal::Ink);
  c.Rect(50, 62 + bob, 4, 8, pal::Steel);
  c.Rect(116, 62 + bob, 4, 8, pal::Steel);
  c.Rect(44, 70 + bob, 82, 3, pal::Steel);
  c.OutlineCoverage();
  return c;
}

// A burst of sparks in an 80 x 80 box, growing with `size` (0..1).
inline Canvas Spark(double size, uint32_t seed) {
  Canvas c(80, 80);
  Rng r(seed);
  // The reach grows from 8 to 38 pixels. At size 1 the longest spike still ends within the 40
  // pixels from the centre to the edge; size is not clamped, so larger values get cut off.
  const double R = 8 + 30 * size;
  for (int k = 0; k < 14; ++k) {
    // Fourteen steps of 0.449 radians make a full turn. The jitter stays under 0.2, less than one
    // step, so spikes keep their order.
    const double a = k * 0.449 + r.Real() * 0.2;
    // Lengths run from 0.6 to 1.0 of R. The angle is drawn from the generator first and the length
    // second; swapping them changes the picture for the same seed.
    const double len = R * (0.6 + 0.4 * r.Real());
    // The base corners sit 4 pixels from the centre, nearly at right angles to the spike, and the
    // white core painted afterwards covers much of where they meet.
    c.Polygon({{40 + 4 * std::cos(a + 1.5), 40 + 4 * std::sin(a + 1.5)},
               {40 + len * std::cos(a), 40 + len * std::sin(a)},
               {40 + 4 * std::cos(a - 1.5), 40 + 4 * std::sin(a - 1.5)}},
              k % 2 ? pal::Gold : pal::Neon);
  }
  c.Ellipse(40, 40, R * 0.35, R * 0.35, pal::White);
  c.OutlineCoverage();
  return c;
}

// Small objects placed on scenes; drawn in a 57 x 97 box so the whole slot is covered.
enum class Thing { Crowbar, Bag, Cell, Lazor, Thingy, Card, Buddah, Kettle, Key };

inline Canvas Object(Thing t) {
  Canvas c(57, 97);
  switch (t) {
    case Thing::Crowbar:
      c.Line(6, 16, 46, 6, pal::Red, 4);
      c.Line(46, 6, 52, 12, pal::Red, 4);
      c.Line(6, 16, 4, 12, pal::Red, 4);
      // A thin bright line over the thick bar serves as its highlight.
      c.Line(8, 15, 44, 6, pal::Neon, 1);
      break;
    case Thing::Bag:
      c.ShadedEllipse(22, 26, 18, 15, pal::Sand, pal::Terra);
      c.Polygon({{14, 8}, {30, 8}, {26, 14}, {18, 14}}, pal::Terra);
      c.Rect(14, 12, 16, 3, pal::Gold);
      Text(c, 16, 22, "D", pal::Umber, 2);
      break;
    case Thing::Cell:
      c.OutlinedRect(6, 6, 22, 34, pal::Teal);
      // Columns 20 to 26 and rows 7 to 38 stay inside the ink frame, so the shading leaves the
      // border whole.
      c.Rect(20, 7, 7, 32, pal::Slate);
      c.OutlinedRect(12, 2, 10, 5, pal::Steel);
      c.Polygon({{18, 12}, {12, 24}, {17, 24}, {14, 34}, {22, 20}, {17, 20}}, pal::Gold);
      break;
    case Thing::Lazor:
      c.OutlinedPolygon({{4, 8}, {40, 8}, {46, 12}, {40, 16}, {16, 16}, {14, 26}, {6, 26}}, pal::Steel);
      c.Rect(20, 9, 16, 3, pal::Cyan);
      c.OutlinedRect(44, 10, 6, 4, pal::Neon);
      break;
    case Thing::Thingy:
      c.ShadedEllipse(20, 20, 14, 14, pal::Violet, pal::Indigo);
      for (int k = 0; k < 6; ++k) {
        const double a = k * 1.047;
        // The six spikes, 60 degrees apart, start at radius 12, inside the ball's 14, so no gap
        // shows at the join.
        c.Line(20 + 12 * std::cos(a), 20 + 12 * std::sin(a), 20 + 19 * std::cos(a), 20 + 19 * std::sin(a),
               pal::Cyan, 2);
      }
      // The glint sits up and left of the centre, on the lit side of the ball.
      c.Ellipse(16, 16, 3, 3, pal::White);
      break;
    case Thing::Card:
      c.OutlinedRect(2, 4, 40, 26, pal::Cyan);
      // Columns 3 to 40 fill the card's width without touching the ink at 2 and 41.
      c.Rect(3, 10, 38, 5, pal::Slate);
      c.OutlinedRect(6, 18, 10, 8, pal::Gold);
      Text(c, 20, 19, "P", pal::Ink);
      break;
    case Thing::Buddah:
      c.ShadedEllipse(20, 38, 17, 13, pal::Gold, pal::Sand);
      c.ShadedEllipse(20, 16, 9, 9, pal::Gold, pal::Sand);
      c.Rect(16, 15, 2, 1, pal::Ink);
      c.Rect(22, 15, 2, 1, pal::Ink);
      // The stand comes last and hides the bottom of the body.
      c.OutlinedRect(4, 48, 33, 5, pal::Umber);
      break;
    case Thing::Kettle:
      c.ShadedEllipse(22, 26, 16, 13, pal::Steel, pal::Slate);
      c.Line(36, 24, 48, 14, pal::Steel, 3);
      c.OutlinedRect(18, 10, 8, 4, pal::Ink);
      c.Line(12, 16, 32, 16, pal::Ink, 2);
      break;
    case Thing::Key:
      c.OutlinedEllipse(12, 12, 9, 9, pal::Gold);
      // The hole is ink rather than see-through, because drawing can only set pixels, not unset
      // them.
      c.Ellipse(12, 12, 3.5, 3.5, pal::Ink);
      c.OutlinedRect(19, 10, 26, 5, pal::Gold);
      // The teeth start on row 14, the shaft's bottom row, so they join it.
      c.OutlinedRect(36, 14, 4, 7, pal::Gold);
      c.OutlinedRect(42, 14, 3, 5, pal::Gold);
      break;
  }
  // Shared by all the cases. Parts that already have an ink border gain a second pixel of ink
  // outside it, so their outer line looks heavier.
  c.OutlineCoverage();
  return c;
}

}  // namespace art
