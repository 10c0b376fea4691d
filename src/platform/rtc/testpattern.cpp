/*
 * Paints a synthetic camera frame straight into the planes of an I420Image. render() works back to
 * front: the gradient overwrites the whole luma plane, then come the bar, the flat chroma planes
 * and the two lines of text. Bar, text background and glyph pixels all go through fillRect(),
 * which clips to the picture, so small frames need no special case. The frame depends only on the
 * arguments and the local time zone used for the clock.
 */
#include "testpattern.h"

#include <QDateTime>

#include <cstring>

namespace {

constexpr uint8_t kTextY = 235;
constexpr uint8_t kTextBackgroundY = 16;
constexpr uint8_t kBarY = 200;

// 3x5 glyphs, one row per 3 bits, for "0123456789:. ".
constexpr uint8_t kGlyphs[13][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
    {0, 2, 0, 2, 0}, {0, 0, 0, 0, 2}, {0, 0, 0, 0, 0},
};

// A character without a glyph falls back to entry 12, the blank.
int glyphIndex(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c == ':') {
        return 10;
    }
    if (c == '.') {
        return 11;
    }
    return 12;
}

// Clamping both edges cuts off what lies outside the picture. The width needs its own test,
// because a negative one would become huge as size_t; an empty row range just skips the loop.
void fillRect(I420Image &image, int x, int y, int w, int h, uint8_t value)
{
    const int x0 = qBound(0, x, image.width);
    const int y0 = qBound(0, y, image.height);
    const int x1 = qBound(0, x + w, image.width);
    const int y1 = qBound(0, y + h, image.height);
    if (x1 <= x0) {
        return;
    }
    uint8_t *plane = image.mutableY();
    for (int row = y0; row < y1; ++row) {
        std::memset(plane + row * image.yStride() + x0, value, size_t(x1 - x0));
    }
}

// A glyph is 3 cells wide plus a gap, hence the advance of 4. The background starts one cell up
// and left and is 7 cells high: 5 rows and a margin on either side.
void drawText(I420Image &image, const QByteArray &text, int x, int y, int scale)
{
    const int advance = 4 * scale;
    fillRect(image, x - scale, y - scale, advance * text.size() + scale, 7 * scale,
             kTextBackgroundY);
    for (int i = 0; i < text.size(); ++i) {
        const uint8_t *glyph = kGlyphs[glyphIndex(text.at(i))];
        for (int row = 0; row < 5; ++row) {
            for (int col = 0; col < 3; ++col) {
                // The highest of the three bits is the left column: the second row of "1" is 6,
                // binary 110, which lights the left and middle cells.
                if (glyph[row] & (4 >> col)) {
                    fillRect(image, x + i * advance + col * scale, y + row * scale, scale, scale,
                             kTextY);
                }
            }
        }
    }
}

} // namespace

// Stays within 48 to 207. Uid 5 gives 48 + 185 % 160 = 73, and so does uid 165: colours can repeat
// between uids.
uint8_t TestPattern::chromaU(unsigned int uid)
{
    return uint8_t(48 + (uid * 37u) % 160u);
}

uint8_t TestPattern::chromaV(unsigned int uid)
{
    return uint8_t(48 + (uid * 91u + 80u) % 160u);
}

void TestPattern::render(I420Image &image, unsigned int uid, qint64 msSinceEpoch, int frameIndex)
{
    if (image.isNull()) {
        return;
    }
    const int w = image.width;
    const int h = image.height;
    uint8_t *y = image.mutableY();

    // One gradient row, shifted a little every frame, copied down the picture.
    const int shift = frameIndex * 4;
    for (int x = 0; x < w; ++x) {
        // The ramp runs from 40 to at most 189; at width 640, frame 0, pixel 320 gets 40 + 320 *
        // 150 / 640 = 115.
        y[x] = uint8_t(40 + ((x + shift) % w) * 150 / w);
    }
    for (int row = 1; row < h; ++row) {
        std::memcpy(y + row * w, y, size_t(w));
    }

    const int barWidth = qMax(2, w / 16);
    const int travel = qMax(1, w - barWidth);
    // At width 640 the bar is 40 wide and steps 5 pixels over a travel of 600, so it starts again
    // every 120 frames and never leaves the picture.
    const int barX = (frameIndex * qMax(1, w / 120)) % travel;
    fillRect(image, barX, h / 3, barWidth, h / 3, kBarY);

    const int chromaSize = I420Image::chromaWidth(w) * I420Image::chromaHeight(h);
    std::memset(image.mutableU(), chromaU(uid), size_t(chromaSize));
    std::memset(image.mutableV(), chromaV(uid), size_t(chromaSize));

    // At height 720 the scale is 12: the uid's box ends at row 96 and the clock's starts at 108,
    // so they do not overlap.
    const int scale = qMax(1, h / 60);
    const QByteArray clock = QDateTime::fromMSecsSinceEpoch(msSinceEpoch)
                                 .toString(QStringLiteral("hh:mm:ss.zzz"))
                                 .toLatin1();
    drawText(image, QByteArray::number(uid), 2 * scale, 2 * scale, scale);
    drawText(image, clock, 2 * scale, 10 * scale, scale);
}
