// The side pictures' artwork. Shapes are filled by coverage: each pixel is sampled on a 4 x 4
// grid, which smooths the edges as an anti-aliased painter would.
#include "ui/wizard/side_picture_pixels.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "ui/wizard/wizard_texts.h"

namespace stb {
namespace {

// Everything here paints into one Canvas, a grid of colours that starts out white. The shape
// helpers turn a rectangle, circle, polygon or line into a bounding box and an inside test, which
// Canvas::Fill samples and blends over what is already there, so later shapes cover earlier ones.
// The motif functions combine those shapes at fixed pixel positions. DrawSidePicturePixels picks
// the motifs for a resource, background first because the gradient overwrites the whole picture,
// and Take then packs the result.
struct Colour {
    int red;
    int green;
    int blue;
};

constexpr Colour WHITE{255, 255, 255};
constexpr Colour SKY_TOP{18, 44, 94};
constexpr Colour SKY_BOTTOM{60, 120, 190};
constexpr Colour BOX_BODY{46, 50, 58};
constexpr Colour BOX_FRONT{70, 76, 88};
constexpr Colour DISPLAY{20, 24, 30};
constexpr Colour LED_GREEN{80, 230, 120};
constexpr Colour LED_RED{230, 80, 60};
constexpr Colour CABLE{230, 230, 235};
constexpr Colour DATA{255, 214, 90};
constexpr Colour CHIP{30, 30, 34};
constexpr Colour PIN{200, 200, 210};
constexpr Colour PAPER{250, 250, 245};
constexpr Colour PAPER_EDGE{40, 40, 40};
constexpr Colour PAPER_LINE{120, 140, 170};

constexpr int SAMPLES = 4;  // per pixel and axis
constexpr double OPAQUE = 1.0;
// Blended over a red of 18, white at this share gives 18 + 237 * 0.235, rounded to 74, so the sky
// still shows through.
constexpr double DISH_OPACITY = 60.0 / 255.0;

struct Point {
    double x;
    double y;
};

// Edges in pixels with y growing downwards, so top is the smaller y. Fractions are allowed; Fill
// rounds them outwards.
struct Box {
    double left;
    double top;
    double right;
    double bottom;
};

// Whether a point (in pixels, y down) lies inside a shape.
using Inside = std::function<bool(double x, double y)>;

// Pixels are kept row by row from the top. Each channel has to stay within 0 to 255, because Take
// shifts the channels together without masking them.
class Canvas {
  public:
    Canvas() : pixels_(static_cast<std::size_t>(W * H), WHITE) {}

    // Blends colour over every pixel of bounds by the share of its samples inside the shape.
    void Fill(const Box& bounds, const Inside& inside, const Colour& colour, double opacity) {
        // The bounds are rounded outwards to whole pixels and clipped to the picture, so a shape
        // may hang over an edge, as the dish does on the right. The bounds must cover the shape,
        // since nothing outside them is sampled.
        const int left = std::max(0, static_cast<int>(std::floor(bounds.left)));
        const int top = std::max(0, static_cast<int>(std::floor(bounds.top)));
        const int right = std::min(W, static_cast<int>(std::ceil(bounds.right)));
        const int bottom = std::min(H, static_cast<int>(std::ceil(bounds.bottom)));
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                int hits = 0;
                for (int sy = 0; sy < SAMPLES; ++sy) {
                    for (int sx = 0; sx < SAMPLES; ++sx) {
                        // Samples sit at the centres of the sub-cells, at 0.125, 0.375, 0.625 and
                        // 0.875 of the pixel on each axis, so a shape ending on a whole pixel
                        // covers that pixel fully or not at all.
                        hits += inside(x + (sx + 0.5) / SAMPLES, y + (sy + 0.5) / SAMPLES) ? 1 : 0;
                    }
                }
                if (hits > 0) {
                    // The product with opacity comes first and is a double, so the division keeps
                    // its fraction: 4 hits of 16 at full opacity give a share of 0.25.
                    Blend(x, y, colour, opacity * hits / (SAMPLES * SAMPLES));
                }
            }
        }
    }

    // A vertical gradient over the whole picture, from top to bottom.
    void Gradient(const Colour& top, const Colour& bottom) {
        for (int y = 0; y < H; ++y) {
            // Taken at the middle of the row. Row 156 of 313 gives 156.5 / 313 = 0.5, which mixes
            // SKY_TOP and SKY_BOTTOM to 39, 82, 142.
            const double share = (y + 0.5) / H;
            const Colour row{Mix(top.red, bottom.red, share), Mix(top.green, bottom.green, share),
                             Mix(top.blue, bottom.blue, share)};
            for (int x = 0; x < W; ++x) {
                pixels_[Index(x, y)] = row;
            }
        }
    }

    SidePicturePixels Take() const {
        SidePicturePixels picture;
        picture.rgb.reserve(pixels_.size());
        for (const Colour& pixel : pixels_) {
            // Each channel is widened to unsigned before its shift. DATA, for example, becomes
            // 0xFFD65A.
            picture.rgb.push_back(static_cast<std::uint32_t>(pixel.red) << 16 |
                                  static_cast<std::uint32_t>(pixel.green) << 8 |
                                  static_cast<std::uint32_t>(pixel.blue));
        }
        return picture;
    }

  private:
    static constexpr int W = SidePicturePixels::WIDTH;
    static constexpr int H = SidePicturePixels::HEIGHT;

    static std::size_t Index(int x, int y) {
        return static_cast<std::size_t>(y) * W + static_cast<std::size_t>(x);
    }
    // Rounds to the nearest whole value. With a share from 0 to 1 the result stays between from
    // and to, which keeps the channels in range: Mix(46, 230, 0.25) is 92.
    static int Mix(int from, int to, double share) {
        return static_cast<int>(std::lround(from + (to - from) * share));
    }
    void Blend(int x, int y, const Colour& colour, double share) {
        Colour& pixel = pixels_[Index(x, y)];
        pixel = {Mix(pixel.red, colour.red, share), Mix(pixel.green, colour.green, share),
                 Mix(pixel.blue, colour.blue, share)};
    }

    std::vector<Colour> pixels_;
};

// --- Shapes.

void FillRect(Canvas& canvas, double x, double y, double width, double height,
              const Colour& colour) {
    const Box box{x, y, x + width, y + height};
    canvas.Fill(
        box,
        [box](double px, double py) {
            // Left and top belong to the rectangle, right and bottom do not, so two rectangles
            // that share an edge never both claim a sample on it.
            return px >= box.left && px < box.right && py >= box.top && py < box.bottom;
        },
        colour, OPAQUE);
}

// The radius must be no more than half the width and half the height, or the clamps below would
// get a lower limit above their upper one.
void FillRoundedRect(Canvas& canvas, double x, double y, double width, double height, double radius,
                     const Colour& colour) {
    const Box box{x, y, x + width, y + height};
    canvas.Fill(
        box,
        [box, radius](double px, double py) {
            if (px < box.left || px >= box.right || py < box.top || py >= box.bottom) {
                return false;
            }
            // Inside the corners only within the radius of the corner's centre.
            const double cx = std::clamp(px, box.left + radius, box.right - radius);
            const double cy = std::clamp(py, box.top + radius, box.bottom - radius);
            // Away from the corners the clamp leaves at least one coordinate unchanged, so that
            // difference is zero. At the very corner with radius 5 both differences are 5, and 50
            // exceeds 25, so the point is outside.
            return (px - cx) * (px - cx) + (py - cy) * (py - cy) <= radius * radius;
        },
        colour, OPAQUE);
}

void FillCircle(Canvas& canvas, Point centre, double radius, const Colour& colour) {
    canvas.Fill(
        {centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius},
        [centre, radius](double px, double py) {
            return (px - centre.x) * (px - centre.x) + (py - centre.y) * (py - centre.y) <=
                   radius * radius;
        },
        colour, OPAQUE);
}

// Needs at least one point, as the first one seeds the box. The margin makes room for a line's
// half width; a filled polygon passes 0.
Box BoundsOf(const std::vector<Point>& points, double margin) {
    Box box{points[0].x, points[0].y, points[0].x, points[0].y};
    for (const Point& point : points) {
        box = {std::min(box.left, point.x), std::min(box.top, point.y),
               std::max(box.right, point.x), std::max(box.bottom, point.y)};
    }
    return {box.left - margin, box.top - margin, box.right + margin, box.bottom + margin};
}

// Even-odd filling, as a painter fills a polygon by default.
void FillPolygon(Canvas& canvas, const std::vector<Point>& corners, const Colour& colour) {
    canvas.Fill(
        BoundsOf(corners, 0),
        [&corners](double px, double py) {
            bool inside = false;
            // j trails i and starts at the last corner, so the edge from the last corner back to
            // the first is tested too.
            for (std::size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++) {
                const Point& a = corners[i];
                const Point& b = corners[j];
                // An edge counts when its ends lie on different sides of the sample's row and it
                // crosses that row to the right of the sample. Differing sides also mean b.y and
                // a.y differ, so the division is never by zero, and a corner shared by two edges
                // is not counted twice.
                if ((a.y > py) != (b.y > py) && px < (b.x - a.x) * (py - a.y) / (b.y - a.y) + a.x) {
                    inside = !inside;
                }
            }
            return inside;
        },
        colour, OPAQUE);
}

double DistanceToSegment(double px, double py, const Point& a, const Point& b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    // This is the squared length, which is what the projection below divides by.
    const double length = dx * dx + dy * dy;
    // The position of the nearest point along the segment, 0 at a and 1 at b. The clamp holds
    // points beyond an end to that end, which is what makes line ends round. A segment of no
    // length is treated as the point a.
    const double along =
        length == 0 ? 0 : std::clamp(((px - a.x) * dx + (py - a.y) * dy) / length, 0.0, 1.0);
    const double nx = a.x + along * dx - px;
    const double ny = a.y + along * dy - py;
    return std::sqrt(nx * nx + ny * ny);
}

// A line through the points of the given width, with round ends.
void StrokePolyline(Canvas& canvas, const std::vector<Point>& points, double width,
                    const Colour& colour, double opacity) {
    const double half = width / 2;
    canvas.Fill(
        BoundsOf(points, half),
        [&points, half](double px, double py) {
            for (std::size_t i = 1; i < points.size(); ++i) {
                // The whole line is one shape, so a pixel near a joint is blended once and a
                // translucent line does not grow denser there. A single point has no segment and
                // draws nothing.
                if (DistanceToSegment(px, py, points[i - 1], points[i]) <= half) {
                    return true;
                }
            }
            return false;
        },
        colour, opacity);
}

std::vector<Point> CubicCurve(Point from, Point control1, Point control2, Point to) {
    constexpr int STEPS = 32;
    std::vector<Point> points;
    for (int step = 0; step <= STEPS; ++step) {
        // t runs from 0 to 1 inclusive, giving 33 points and 32 straight pieces; the first and
        // last are exactly from and to.
        const double t = static_cast<double>(step) / STEPS;
        const double u = 1 - t;
        const auto at = [&](double a, double b, double c, double d) {
            return u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d;
        };
        points.push_back(
            {at(from.x, control1.x, control2.x, to.x), at(from.y, control1.y, control2.y, to.y)});
    }
    return points;
}

// An arc of a circle, angles in degrees counter-clockwise from three o'clock.
std::vector<Point> Arc(Point centre, double radius, double startDegrees, double spanDegrees) {
    constexpr int STEPS = 48;
    std::vector<Point> points;
    for (int step = 0; step <= STEPS; ++step) {
        const double angle = (startDegrees + spanDegrees * step / STEPS) * std::numbers::pi / 180.0;
        // The sine is subtracted because y grows downwards, so 90 degrees points up in the
        // picture.
        points.push_back(
            {centre.x + radius * std::cos(angle), centre.y - radius * std::sin(angle)});
    }
    return points;
}

// --- The motifs.

void DrawBackground(Canvas& canvas) {
    canvas.Gradient(SKY_TOP, SKY_BOTTOM);
    // A faint dish in the upper corner: the receiver's satellite side.
    StrokePolyline(canvas, Arc({145, 15}, 75, 200, 90), 2, WHITE, DISH_OPACITY);
    StrokePolyline(canvas, {{110, 40}, {140, 10}}, 2, WHITE, DISH_OPACITY);
}

// The receiver, its front panel and its status light.
void DrawReceiver(Canvas& canvas, int top, const Colour& led) {
    // Painted from back to front: body, front panel, display, light. The body is 121 wide from x
    // 20, which leaves 20 pixels on either side of the 161.
    FillRoundedRect(canvas, 20, top, 121, 34, 5, BOX_BODY);
    FillRoundedRect(canvas, 24, top + 6, 113, 20, 3, BOX_FRONT);
    FillRect(canvas, 32, top + 11, 44, 10, DISPLAY);
    FillCircle(canvas, {124, top + 16.0}, 4, led);
}

void DrawCable(Canvas& canvas, int fromY, int toY) {
    // The control points lie straight below the start and straight above the end, so the cable
    // leaves and arrives vertically. From 114 to 240 its middle is at (60, 177).
    StrokePolyline(canvas,
                   CubicCurve({80, static_cast<double>(fromY)}, {80, fromY + 40.0},
                              {40, toY - 40.0}, {40, static_cast<double>(toY)}),
                   4, CABLE, OPAQUE);
    FillRect(canvas, 30, toY, 20, 12, CABLE);  // the plug
}

void DrawDocument(Canvas& canvas) {
    constexpr double LEFT = 85;
    constexpr double TOP = 200;
    constexpr double WIDTH = 52;
    constexpr double HEIGHT = 66;
    // The edge is a full dark rectangle; the paper laid over it is one pixel smaller on each side
    // and leaves a one-pixel frame.
    FillRect(canvas, LEFT, TOP, WIDTH, HEIGHT, PAPER_EDGE);
    FillRect(canvas, LEFT + 1, TOP + 1, WIDTH - 2, HEIGHT - 2, PAPER);
    for (int line = 0; line < 5; ++line) {
        // Five lines, at y 213 to 253 in steps of 10, all inside the paper that ends at 266.
        FillRect(canvas, LEFT + 8, TOP + 13 + line * 10, WIDTH - 17, 2, PAPER_LINE);
    }
}

void DrawDataStream(Canvas& canvas) {
    for (int row = 0; row < 6; ++row) {
        const int y = 150 + row * 22;
        for (int column = 0; column < 3; ++column) {
            // Odd rows are shifted 8 pixels right, so the blocks are staggered: they start at x
            // 52, 74 and 96 in row 0 and at 60, 82 and 104 in row 1.
            FillRect(canvas, 52 + column * 22 + (row % 2) * 8, y, 10, 10, DATA);
        }
    }
    FillPolygon(canvas, {{60, 285}, {100, 285}, {80, 305}}, CABLE);
}

void DrawFlashChip(Canvas& canvas) {
    constexpr int LEFT = 40;
    constexpr int TOP = 170;
    constexpr int SIZE = 81;
    constexpr int PIN_COUNT = 6;
    for (int pin = 0; pin < PIN_COUNT; ++pin) {
        // The pins start at y 178, 190 and so on to 238; the last ends at 243, within the chip's
        // 170 to 251.
        const int offset = TOP + 8 + pin * 12;
        FillRect(canvas, LEFT - 8, offset, 8, 5, PIN);
        FillRect(canvas, LEFT + SIZE, offset, 8, 5, PIN);
    }
    FillRoundedRect(canvas, LEFT, TOP, SIZE, SIZE, 4, CHIP);
    // Drawn last, so that it lies on top of the chip.
    FillPolygon(canvas,
                {{86, 180}, {62, 214}, {78, 214}, {70, 242}, {100, 202}, {84, 202}, {94, 180}},
                DATA);
}

}  // namespace

// The light matters only for the transfer and burn pictures; the setup picture has a red light
// whatever is passed.
SidePicturePixels DrawSidePicturePixels(int resource, ReceiverLight light) {
    const auto lit = [light](const Colour& stage) {
        return light == ReceiverLight::Failed ? LED_RED : stage;
    };
    Canvas canvas;
    switch (resource) {
        case IDB_SETUP_PICTURE:
            DrawBackground(canvas);
            DrawReceiver(canvas, 80, LED_RED);
            DrawCable(canvas, 114, 240);
            DrawDocument(canvas);
            break;
        case IDB_TRANSFER_PICTURE:
            DrawBackground(canvas);
            DrawReceiver(canvas, 80, lit(DATA));
            DrawDataStream(canvas);
            break;
        case IDB_BURN_PICTURE:
            DrawBackground(canvas);
            DrawReceiver(canvas, 80, lit(LED_GREEN));
            DrawFlashChip(canvas);
            break;
        // Nothing is painted, so the canvas keeps its initial white.
        default:
            break;
    }
    return canvas.Take();
}

}  // namespace stb
