// Writes the client's two sounds as small MPEG-1 Layer III files, run at
// build time: "prompt" (a short two-note chime played when someone joins)
// and "test" (a steady tone for the speaker test).
//
// No encoder is involved: each granule carries a single spectral line, put
// straight into the bit stream (48 kHz, mono, 64 kbit/s, long blocks, no
// scale factors, Huffman table 1), and the line's gain shapes the envelope.
//
// Usage: talmire_tonegen <prompt|test> <output file>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kSampleRate = 48000;
constexpr int kBitrate = 64000;
constexpr int kFrameBytes = 144 * kBitrate / kSampleRate; // 192, no padding
constexpr int kHeaderBytes = 4;
constexpr int kSideInfoBytes = 17; // MPEG-1 mono
constexpr int kMainDataBytes = kFrameBytes - kHeaderBytes - kSideInfoBytes;
constexpr int kLinesPerGranule = 576;
constexpr int kGranulesPerFrame = 2;
constexpr int kHuffmanTable = 1; // values 0 and 1, no extra bits
// The global gain of a line at full strength; each step down is 1.5 dB.
constexpr int kFullGain = 200;

class BitWriter
{
public:
    void put(uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            if (m_used % 8 == 0) {
                m_bytes.push_back(0);
            }
            if ((value >> i) & 1u) {
                m_bytes.back() |= uint8_t(0x80u >> (m_used % 8));
            }
            ++m_used;
        }
    }
    int bits() const { return m_used; }
    std::vector<uint8_t> &bytes() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    int m_used = 0;
};

// One granule: a spectral line (0..575), its sign, and its gain; a negative
// line is silence.
struct Granule
{
    int line = -1;
    bool negative = false;
    int gain = 0;
};

// The Huffman-coded lines of a granule (table 1); returns the pair count.
int writeSpectrum(const Granule &granule, BitWriter &out)
{
    if (granule.line < 0) {
        return 0;
    }
    const int pairs = granule.line / 2 + 1;
    for (int pair = 0; pair < pairs; ++pair) {
        const int x = (pair * 2 == granule.line) ? 1 : 0;
        const int y = (pair * 2 + 1 == granule.line) ? 1 : 0;
        if (x) {
            out.put(0x1, 2); // "01": (1, 0)
        } else if (y) {
            out.put(0x1, 3); // "001": (0, 1)
        } else {
            out.put(0x1, 1); // "1": (0, 0)
        }
        if (x || y) {
            out.put(granule.negative ? 1 : 0, 1);
        }
    }
    return pairs;
}

std::vector<uint8_t> frame(const Granule (&granules)[kGranulesPerFrame])
{
    BitWriter main;
    int lengths[kGranulesPerFrame] = {};
    int pairs[kGranulesPerFrame] = {};
    for (int g = 0; g < kGranulesPerFrame; ++g) {
        const int before = main.bits();
        pairs[g] = writeSpectrum(granules[g], main);
        lengths[g] = main.bits() - before;
    }

    BitWriter out;
    // Header: sync, MPEG-1, Layer III, no CRC; 64 kbit/s, 48 kHz, no padding;
    // mono, no emphasis.
    out.put(0x7ff, 11);
    out.put(0x3, 2);
    out.put(0x1, 2);
    out.put(1, 1);
    out.put(5, 4);
    out.put(1, 2);
    out.put(0, 1);
    out.put(0, 1);
    out.put(3, 2);
    out.put(0, 2);
    out.put(0, 1);
    out.put(0, 1);
    out.put(0, 2);
    // Side information.
    out.put(0, 9); // main data begins in this frame
    out.put(0, 5); // private bits
    out.put(0, 4); // scale factor selection
    for (int g = 0; g < kGranulesPerFrame; ++g) {
        out.put(uint32_t(lengths[g]), 12);
        out.put(uint32_t(pairs[g]), 9);
        out.put(uint32_t(granules[g].line < 0 ? 0 : granules[g].gain), 8);
        out.put(0, 4); // no scale factor bits
        out.put(0, 1); // long blocks
        for (int region = 0; region < 3; ++region) {
            out.put(kHuffmanTable, 5);
        }
        out.put(7, 4); // region boundaries (one table for all regions)
        out.put(7, 3);
        out.put(0, 1); // no pre-emphasis
        out.put(0, 1); // scale factor step
        out.put(0, 1); // count1 table A
    }
    std::vector<uint8_t> bytes = out.bytes();
    std::vector<uint8_t> &data = main.bytes();
    data.resize(kMainDataBytes, 0);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

// The spectral line nearest to a frequency.
int lineFor(double hertz)
{
    const double line = hertz * 2.0 * kLinesPerGranule / kSampleRate - 0.5;
    return int(std::lround(line));
}

// Granules of one note: the sign follows a tone at the line's own frequency
// from one granule to the next; the gain rises over `attack` granules and
// falls by `decayPerGranule` steps after it.
void note(std::vector<Granule> &out, double hertz, int count, int attack, double decayPerGranule)
{
    const int line = lineFor(hertz);
    const double step = M_PI * (line + 0.5);
    for (int g = 0; g < count; ++g) {
        Granule granule;
        granule.line = line;
        granule.negative = std::cos(M_PI / 4 + step * g) < 0;
        const double down = g < attack ? 3.0 * (attack - g) : decayPerGranule * (g - attack);
        granule.gain = kFullGain - int(std::lround(down));
        if (granule.gain < kFullGain - 40) {
            granule.line = -1;
        }
        out.push_back(granule);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <prompt|test> <output>\n", argv[0]);
        return 2;
    }
    const std::string kind = argv[1];
    std::vector<Granule> granules;
    if (kind == "prompt") {
        note(granules, 1320.0, 12, 1, 1.0);
        note(granules, 990.0, 24, 1, 1.5);
    } else if (kind == "test") {
        note(granules, 440.0, 120, 4, 0.0);
        note(granules, 440.0, 8, 0, 4.0);
    } else {
        std::fprintf(stderr, "unknown sound %s\n", argv[1]);
        return 2;
    }
    // Silence at both ends, and a whole number of frames.
    granules.insert(granules.begin(), Granule());
    granules.push_back(Granule());
    if (granules.size() % kGranulesPerFrame) {
        granules.push_back(Granule());
    }

    FILE *file = std::fopen(argv[2], "wb");
    if (!file) {
        std::perror(argv[2]);
        return 1;
    }
    bool ok = true;
    for (size_t i = 0; i < granules.size(); i += kGranulesPerFrame) {
        const Granule pair[kGranulesPerFrame] = {granules[i], granules[i + 1]};
        const std::vector<uint8_t> bytes = frame(pair);
        ok = ok && bytes.size() == size_t(kFrameBytes)
             && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }
    ok = std::fclose(file) == 0 && ok;
    return ok ? 0 : 1;
}
