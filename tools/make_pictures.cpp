// Draws the game's pictures and its desktop icon and writes them into a folder.
//
// Everything is drawn in code at 30x30, the size the game shows a tile at, so no
// scaling blurs the pixel art. JPEGs are written doubled to 60x60: the encoder keeps colour
// only per 2x2 block, and doubling makes those blocks match the art's pixels. Noise comes from a
// hash of the pixel position with a fixed seed: every run writes the same pictures.
//
// Usage: make_pictures <output folder>

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr int TILE_SIZE = 30;
constexpr int ICON_SIZE = 128;

struct Rgba {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;
};

constexpr Rgba rgb(int r, int g, int b, int a = 255) {
  return {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b),
          static_cast<std::uint8_t>(a)};
}

std::uint8_t clampByte(double v) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// Brightens (f > 1) or darkens (f < 1) a colour, keeping its alpha.
Rgba shade(Rgba c, double f) {
  return {clampByte(c.r * f), clampByte(c.g * f), clampByte(c.b * f), c.a};
}

// Position hash in [0, 1); the seed picks an independent pattern per picture.
double hash01(int x, int y, std::uint32_t seed) {
  std::uint32_t h = seed * 0x9E3779B9u;
  h ^= static_cast<std::uint32_t>(x) * 0x85EBCA6Bu;
  h = (h ^ (h >> 13)) * 0xC2B2AE35u;
  h ^= static_cast<std::uint32_t>(y) * 0x27D4EB2Fu;
  h = (h ^ (h >> 16)) * 0x165667B1u;
  h ^= h >> 15;
  return static_cast<double>(h) / 4294967296.0;
}

// Smooth value noise with lattice spacing `cell`, in [0, 1).
double valueNoise(double x, double y, double cell, std::uint32_t seed) {
  const double gx = x / cell;
  const double gy = y / cell;
  const int x0 = static_cast<int>(std::floor(gx));
  const int y0 = static_cast<int>(std::floor(gy));
  const double fx = gx - x0;
  const double fy = gy - y0;
  const double sx = fx * fx * (3 - 2 * fx);
  const double sy = fy * fy * (3 - 2 * fy);
  const double top = hash01(x0, y0, seed) + (hash01(x0 + 1, y0, seed) - hash01(x0, y0, seed)) * sx;
  const double bottom =
      hash01(x0, y0 + 1, seed) + (hash01(x0 + 1, y0 + 1, seed) - hash01(x0, y0 + 1, seed)) * sx;
  return top + (bottom - top) * sy;
}

class Canvas {
 public:
  Canvas(int width, int height, Rgba fill = {})
      : w_(width), h_(height), px_(width * height, fill) {}

  int width() const { return w_; }
  int height() const { return h_; }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w_ && y < h_; }
  Rgba at(int x, int y) const { return px_[y * w_ + x]; }
  Rgba* data() { return px_.data(); }

  void set(int x, int y, Rgba c) {
    if (inside(x, y)) px_[y * w_ + x] = c;
  }

  // Source-over compositing, used for glows and for pasting art onto art.
  void blend(int x, int y, Rgba c) {
    if (!inside(x, y) || c.a == 0) return;
    Rgba& d = px_[y * w_ + x];
    const double sa = c.a / 255.0;
    const double da = d.a / 255.0;
    const double oa = sa + da * (1 - sa);
    if (oa <= 0) {
      d = {};
      return;
    }
    auto channel = [&](std::uint8_t s, std::uint8_t t) {
      return clampByte((s * sa + t * da * (1 - sa)) / oa);
    };
    d = {channel(c.r, d.r), channel(c.g, d.g), channel(c.b, d.b), clampByte(oa * 255)};
  }

  void fillRect(int x, int y, int rw, int rh, Rgba c) {
    for (int j = y; j < y + rh; ++j)
      for (int i = x; i < x + rw; ++i) set(i, j, c);
  }

  // Bresenham, so diagonal strokes stay one pixel wide and crisp.
  void line(int x0, int y0, int x1, int y1, Rgba c) {
    const int dx = std::abs(x1 - x0);
    const int dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    while (true) {
      set(x0, y0, c);
      if (x0 == x1 && y0 == y1) break;
      const int e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x0 += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y0 += sy;
      }
    }
  }

  // Paints pixels from a character grid; characters missing from the palette are left alone.
  void pattern(int x, int y, const std::vector<std::string_view>& rows,
               const std::vector<std::pair<char, Rgba>>& palette) {
    for (int j = 0; j < static_cast<int>(rows.size()); ++j) {
      for (int i = 0; i < static_cast<int>(rows[j].size()); ++i) {
        for (const auto& [key, colour] : palette) {
          if (rows[j][i] == key) set(x + i, y + j, colour);
        }
      }
    }
  }

  // Copies `art` scaled by a whole factor with nearest neighbour, compositing over this.
  void paste(const Canvas& art, int x, int y, int scale) {
    for (int j = 0; j < art.height() * scale; ++j)
      for (int i = 0; i < art.width() * scale; ++i)
        blend(x + i, y + j, art.at(i / scale, j / scale));
  }

 private:
  int w_;
  int h_;
  std::vector<Rgba> px_;
};

bool insidePolygon(double x, double y, const std::vector<std::pair<double, double>>& poly) {
  bool in = false;
  for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const auto [xi, yi] = poly[i];
    const auto [xj, yj] = poly[j];
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
  }
  return in;
}

// ---------------------------------------------------------------------------------------------
// The pictures.

// A miner with a lamp helmet and a pickaxe, on black so he sits well in a dug-out cell.
Canvas drawPlayer() {
  Canvas c(TILE_SIZE, TILE_SIZE, rgb(0, 0, 0));

  // Pickaxe behind the raised right hand: wooden shaft and a curved steel head.
  c.line(25, 2, 22, 21, rgb(150, 95, 45));
  c.line(26, 2, 23, 21, rgb(100, 60, 25));
  c.pattern(21, 0,
            {
                "..gGGGg..",
                ".gHHHHHG.",
                "gG.....Gg",
                "G.......G",
                "g.......g",
            },
            {{'g', rgb(110, 115, 125)}, {'G', rgb(175, 180, 190)}, {'H', rgb(235, 240, 245)}});

  c.pattern(0, 0,
            {
                "..............................",  //
                "..............................",  //
                "........yyYYYYyy..............",  //
                "......yYYYYLLYYYYy............",  //
                ".....yYYYYLWWLYYYYy...........",  //
                ".....YYYYYLWWLYYYYY...........",  //
                ".....YYYYYYLLYYYYYY...........",  //
                "...oooooooooooooooooo.........",  //
                ".....sSSSSSSSSSSSSSs..........",  //
                ".....SSSSSSSSSSSSSSS..........",  //
                ".....SSSEESSSSSEESSS..........",  //
                ".....SSSEESSSSSEESSS..........",  //
                ".....sSSSSSSsSSSSSSs..........",  //
                "......sSSSSMMMMSSSs...........",  //
                ".......sSSSSSSSSSs............",  //
                "....RRRRRsssssRRRRR...........",  //
                "...RRRRRRRRRRRRRRRRRR.........",  //
                "..RRRRRBBRRRRRRBBRRRRR........",  //
                "..RRRrRBBBBBBBBBBRrRRRS.......",  //
                "..RRR.rBBBBUUBBBBr.RRSSS......",  //
                "..RRR..BBBBBBBBBB...SSSS......",  //
                "..SSS..BBBBBBBBBB....SS.......",  //
                "..SSS..kkkkkkkkkk.............",  //
                ".......BBBBB.BBBBB............",  //
                ".......BBBBB.BBBBB............",  //
                ".......bBBBB.BBBBb............",  //
                ".......bBBBB.BBBBb............",  //
                "......KKKKKK.KKKKKK...........",  //
                "......KKKKKK.KKKKKK...........",  //
                "..............................",  //
            },
            {
                {'y', rgb(190, 140, 20)},
                {'Y', rgb(245, 200, 40)},
                {'o', rgb(170, 120, 15)},
                {'L', rgb(255, 250, 190)},
                {'W', rgb(255, 255, 255)},
                {'s', rgb(205, 145, 105)},
                {'S', rgb(245, 190, 150)},
                {'E', rgb(30, 25, 40)},
                {'M', rgb(150, 60, 50)},
                {'R', rgb(205, 50, 40)},
                {'r', rgb(140, 30, 25)},
                {'B', rgb(55, 100, 210)},
                {'b', rgb(35, 65, 150)},
                {'U', rgb(240, 200, 60)},
                {'k', rgb(70, 45, 25)},
                {'K', rgb(95, 60, 30)},
            });
  return c;
}

// Dug earth: brown clods, dark crumbs and a few pebbles; bevelled so the grid reads.
Canvas drawEarth() {
  const Rgba base = rgb(130, 85, 45);
  Canvas c(TILE_SIZE, TILE_SIZE, base);
  for (int y = 0; y < TILE_SIZE; ++y) {
    for (int x = 0; x < TILE_SIZE; ++x) {
      const double clods = valueNoise(x, y, 6, 11) * 0.6 + valueNoise(x, y, 3, 12) * 0.4;
      Rgba p = shade(base, 0.72 + clods * 0.5);
      const double grain = hash01(x, y, 13);
      if (grain < 0.10) p = shade(p, 0.65);
      if (grain > 0.94) p = shade(p, 1.2);
      c.set(x, y, p);
    }
  }
  // Pebbles at fixed spots: a light top-left and a dark bottom-right pixel each.
  constexpr std::array<std::pair<int, int>, 6> PEBBLES{
      {{5, 6}, {19, 4}, {24, 15}, {9, 20}, {16, 13}, {21, 24}}};
  for (const auto& [px, py] : PEBBLES) {
    c.fillRect(px, py, 2, 2, rgb(150, 135, 115));
    c.set(px, py, rgb(190, 175, 150));
    c.set(px + 1, py + 1, rgb(95, 80, 65));
  }
  // A thin root.
  c.line(2, 26, 7, 24, rgb(75, 45, 22));
  c.line(7, 24, 11, 25, rgb(75, 45, 22));
  for (int i = 0; i < TILE_SIZE; ++i) {
    c.set(i, 0, shade(c.at(i, 0), 1.25));
    c.set(0, i, shade(c.at(0, i), 1.25));
    c.set(i, TILE_SIZE - 1, shade(c.at(i, TILE_SIZE - 1), 0.55));
    c.set(TILE_SIZE - 1, i, shade(c.at(TILE_SIZE - 1, i), 0.55));
  }
  return c;
}

// A grey boulder filling the cell: lit from the top left, with cracks and speckles.
Canvas drawStone() {
  Canvas c(TILE_SIZE, TILE_SIZE, rgb(0, 0, 0));
  const double cx = 14.5;
  const double cy = 15.0;
  for (int y = 0; y < TILE_SIZE; ++y) {
    for (int x = 0; x < TILE_SIZE; ++x) {
      const double dx = (x + 0.5 - cx) / 14.6;
      const double dy = (y + 0.5 - cy) / 14.0;
      // A superellipse gives a squarish rock that still has rounded corners.
      const double angle = std::atan2(dy, dx);
      const double wobble = 1.0 + 0.05 * std::sin(angle * 3 + 0.7) + 0.03 * std::sin(angle * 7);
      const double r = std::pow(std::pow(std::abs(dx), 3) + std::pow(std::abs(dy), 3), 1.0 / 3);
      if (r > wobble) continue;
      const double light = 0.5 - (dx * 0.55 + dy * 0.75) * 0.5;  // top left is bright
      const double rough = valueNoise(x, y, 4, 21) * 0.6 + hash01(x, y, 22) * 0.4;
      double v = 85 + light * 90 + (rough - 0.5) * 40;
      if (r > wobble - 0.12) v *= 0.6;  // dark rim
      c.set(x, y, rgb(clampByte(v), clampByte(v), clampByte(v * 1.04)));
    }
  }
  const Rgba crack = rgb(45, 45, 50);
  const Rgba crackLit = rgb(175, 175, 180);
  c.line(8, 5, 12, 11, crack);
  c.line(12, 11, 11, 16, crack);
  c.line(12, 11, 17, 13, crack);
  c.line(9, 5, 13, 11, crackLit);
  c.line(20, 19, 24, 22, crack);
  c.line(21, 19, 25, 22, crackLit);
  c.line(6, 21, 9, 23, crack);
  return c;
}

// A green virus blob with spiky knobs, a shine and angry eyes; transparent around it.
Canvas drawVirus() {
  Canvas c(TILE_SIZE, TILE_SIZE);
  const double cx = 15.0;
  const double cy = 15.5;
  const Rgba outline = rgb(20, 70, 20);
  const Rgba body = rgb(70, 190, 50);
  // Knobs on stalks around the body, drawn first so the body covers the stalk roots.
  constexpr int KNOBS = 8;
  for (int k = 0; k < KNOBS; ++k) {
    const double a = k * 2 * std::numbers::pi / KNOBS + 0.3;
    const int x0 = static_cast<int>(std::lround(cx + std::cos(a) * 9));
    const int y0 = static_cast<int>(std::lround(cy + std::sin(a) * 9));
    const int x1 = static_cast<int>(std::lround(cx + std::cos(a) * 12.5));
    const int y1 = static_cast<int>(std::lround(cy + std::sin(a) * 12.5));
    c.line(x0, y0, x1, y1, outline);
    c.fillRect(x1 - 1, y1 - 1, 3, 3, outline);
    c.set(x1, y1, rgb(150, 240, 90));
  }
  for (int y = 0; y < TILE_SIZE; ++y) {
    for (int x = 0; x < TILE_SIZE; ++x) {
      const double dx = x + 0.5 - cx;
      const double dy = y + 0.5 - cy;
      const double angle = std::atan2(dy, dx);
      const double radius = 10.0 + 0.9 * std::sin(angle * 5 + 1.0) + 0.5 * std::sin(angle * 3);
      const double d = std::hypot(dx, dy);
      if (d > radius) continue;
      if (d > radius - 1.3) {
        c.set(x, y, outline);
        continue;
      }
      const double light = 0.5 - (dx + dy) / (2 * radius) * 0.8;
      Rgba p = shade(body, 0.65 + light * 0.6);
      if (valueNoise(x, y, 3, 31) > 0.72) p = shade(p, 0.8);  // slimy spots
      c.set(x, y, p);
    }
  }
  c.pattern(8, 9,
            {
                "WW......WW..",
                ".WEW..WEW...",
                ".WEE..EEW...",
                "..EE..EE....",
                "............",
                "..MMMMMMM...",
                "..MTMTMTM...",
            },
            {{'W', rgb(210, 255, 170)},
             {'E', rgb(15, 30, 10)},
             {'M', rgb(25, 60, 20)},
             {'T', rgb(230, 250, 220)}});
  c.fillRect(10, 7, 2, 1, rgb(200, 255, 170));  // shine
  return c;
}

// A cut gem, cyan with white facets, in a soft glow that fades to full transparency.
Canvas drawCrystal() {
  Canvas c(TILE_SIZE, TILE_SIZE);
  const double cx = 14.5;
  const double cy = 15.0;
  for (int y = 0; y < TILE_SIZE; ++y) {
    for (int x = 0; x < TILE_SIZE; ++x) {
      const double d = std::hypot(x + 0.5 - cx, (y + 0.5 - cy) * 1.1);
      const double glow = std::clamp(1.0 - d / 15.0, 0.0, 1.0);
      const int alpha = static_cast<int>(std::min(glow * 240, 170.0));
      if (alpha < 16) continue;  // no near-invisible haze: the background stays clean
      c.blend(x, y, rgb(90, 210, 255, alpha));
    }
  }
  // Outline of the gem: flat crown on top, pointed pavilion below.
  const std::vector<std::pair<double, double>> gem{{9, 5}, {20, 5}, {25, 11}, {14.5, 26}, {4, 11}};
  // Facets: each pixel takes the colour of the facet it lies in.
  struct Facet {
    std::vector<std::pair<double, double>> poly;
    Rgba colour;
  };
  const std::vector<Facet> facets{
      {{{9, 5}, {14.5, 5}, {12, 11}, {4, 11}}, rgb(150, 240, 255)},
      {{{14.5, 5}, {20, 5}, {25, 11}, {17, 11}}, rgb(90, 200, 240)},
      {{{14.5, 5}, {17, 11}, {12, 11}}, rgb(210, 250, 255)},
      {{{4, 11}, {12, 11}, {14.5, 26}}, rgb(60, 170, 225)},
      {{{12, 11}, {17, 11}, {14.5, 26}}, rgb(110, 215, 250)},
      {{{17, 11}, {25, 11}, {14.5, 26}}, rgb(30, 120, 200)},
  };
  for (int y = 0; y < TILE_SIZE; ++y) {
    for (int x = 0; x < TILE_SIZE; ++x) {
      const double px = x + 0.5;
      const double py = y + 0.5;
      if (!insidePolygon(px, py, gem)) continue;
      Rgba p = rgb(20, 100, 180);
      for (const auto& f : facets) {
        if (insidePolygon(px, py, f.poly)) p = f.colour;
      }
      c.set(x, y, p);
    }
  }
  // Dark edge around the gem so it stands out from the glow.
  const Rgba edge = rgb(10, 60, 130);
  for (std::size_t i = 0; i < gem.size(); ++i) {
    const auto [x0, y0] = gem[i];
    const auto [x1, y1] = gem[(i + 1) % gem.size()];
    c.line(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(std::min(x1, 29.0)),
           static_cast<int>(y1), edge);
  }
  c.line(4, 11, 25, 11, rgb(40, 140, 210));
  // Sparkles.
  const Rgba white = rgb(255, 255, 255);
  c.set(8, 8, white);
  c.set(9, 7, white);
  c.set(7, 9, rgb(230, 255, 255));
  for (const auto& [sx, sy] : std::array<std::pair<int, int>, 2>{{{24, 4}, {5, 22}}}) {
    c.set(sx, sy, white);
    c.set(sx - 1, sy, rgb(200, 250, 255, 220));
    c.set(sx + 1, sy, rgb(200, 250, 255, 220));
    c.set(sx, sy - 1, rgb(200, 250, 255, 220));
    c.set(sx, sy + 1, rgb(200, 250, 255, 220));
  }
  return c;
}

Canvas doubled(const Canvas& art) {
  Canvas big(art.width() * 2, art.height() * 2);
  big.paste(art, 0, 0, 2);
  return big;
}

// The desktop icon: a rounded earth tile with the crystal in it and the miner in a dug-out cell.
Canvas drawIcon(const Canvas& earth, const Canvas& crystal, const Canvas& player) {
  Canvas tile(ICON_SIZE, ICON_SIZE);
  tile.paste(earth, 4, 4, 4);
  tile.paste(crystal, 36, 4, 3);
  tile.fillRect(15, 58, 64, 64, rgb(60, 38, 18));
  tile.paste(player, 17, 60, 2);
  // Round the corners; everything outside stays fully transparent.
  Canvas icon(ICON_SIZE, ICON_SIZE);
  constexpr int MARGIN = 4;
  constexpr int RADIUS = 18;
  for (int y = 0; y < ICON_SIZE; ++y) {
    for (int x = 0; x < ICON_SIZE; ++x) {
      const int qx = std::clamp(x, MARGIN + RADIUS, ICON_SIZE - 1 - MARGIN - RADIUS);
      const int qy = std::clamp(y, MARGIN + RADIUS, ICON_SIZE - 1 - MARGIN - RADIUS);
      if (std::hypot(x - qx, y - qy) <= RADIUS) icon.set(x, y, tile.at(x, y));
    }
  }
  return icon;
}

// ---------------------------------------------------------------------------------------------
// Writing the files.

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

class ImageLibrary {
 public:
  ImageLibrary() {
    const int wanted = IMG_INIT_PNG | IMG_INIT_JPG;
    if ((IMG_Init(wanted) & wanted) != wanted)
      throw std::runtime_error(std::string("IMG_Init: ") + IMG_GetError());
  }
  ~ImageLibrary() { IMG_Quit(); }
  ImageLibrary(const ImageLibrary&) = delete;
  ImageLibrary& operator=(const ImageLibrary&) = delete;
};

enum class Format { PngWithAlpha, PngOpaque, Jpeg };

// Opaque pictures are written without an alpha channel, so nothing can come out see-through.
void save(Canvas canvas, const std::filesystem::path& file, Format format) {
  SurfacePtr rgba(SDL_CreateRGBSurfaceWithFormatFrom(canvas.data(), canvas.width(), canvas.height(),
                                                     32, canvas.width() * 4,
                                                     SDL_PIXELFORMAT_RGBA32));
  if (!rgba) throw std::runtime_error(std::string("SDL_CreateRGBSurface: ") + SDL_GetError());
  SurfacePtr out;
  SDL_Surface* toSave = rgba.get();
  if (format != Format::PngWithAlpha) {
    for (int y = 0; y < canvas.height(); ++y)
      for (int x = 0; x < canvas.width(); ++x)
        if (canvas.at(x, y).a != 255) throw std::runtime_error(file.string() + ": not opaque");
    out.reset(SDL_ConvertSurfaceFormat(rgba.get(), SDL_PIXELFORMAT_RGB24, 0));
    if (!out) throw std::runtime_error(std::string("SDL_ConvertSurfaceFormat: ") + SDL_GetError());
    toSave = out.get();
  }
  const int rc = format == Format::Jpeg ? IMG_SaveJPG(toSave, file.c_str(), 95)
                                        : IMG_SavePNG(toSave, file.c_str());
  if (rc != 0) throw std::runtime_error(file.string() + ": " + IMG_GetError());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  try {
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    ImageLibrary images;

    Canvas player = drawPlayer();
    Canvas earth = drawEarth();
    Canvas stone = drawStone();
    Canvas virus = drawVirus();
    Canvas crystal = drawCrystal();
    Canvas icon = drawIcon(earth, crystal, player);

    save(doubled(player), dir / "player.jpg", Format::Jpeg);
    save(earth, dir / "Alien2_0.png", Format::PngOpaque);
    save(doubled(stone), dir / "texturakamnya.jpg", Format::Jpeg);
    save(virus, dir / "Alien3_0.png", Format::PngWithAlpha);
    save(crystal, dir / "8.png", Format::PngWithAlpha);
    save(icon, dir / "pelinvort.png", Format::PngWithAlpha);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_pictures: %s\n", e.what());
    return 1;
  }
  return 0;
}
