/*
 * Assembles the alignment-result frame: an 11-byte fixed header followed by one 4-byte big-endian
 * signed value per pattern, in wire order.
 */
#include "CommandFrames.h"

#include <cstdint>
#include <cstring>

namespace CommandFrame {

namespace {

constexpr unsigned char kAlignmentResultHeader[11] = {0xA5, 0x00, 0x2C, 0x50, 0xE0, 0x2E,
                                                      0x11, 0x00, 0x00, 0x00, 0x0D};

// Writes the two's-complement bits most significant byte first; -24 becomes FF FF FF E8.
void putBigEndian32(unsigned char* at, int32_t value)
{
    const uint32_t bits = static_cast<uint32_t>(value);
    at[0] = static_cast<unsigned char>(bits >> 24);
    at[1] = static_cast<unsigned char>(bits >> 16);
    at[2] = static_cast<unsigned char>(bits >> 8);
    at[3] = static_cast<unsigned char>(bits);
}

} // namespace

void BuildAlignmentResult(const int results[kAlignmentPatterns],
                          unsigned char frame[kAlignmentResultLength])
{
    std::memcpy(frame, kAlignmentResultHeader, sizeof kAlignmentResultHeader);
    // Wire order of the patterns (0-based) and their factors.
    static const struct {
        int pattern;
        int factor;
    } order[kAlignmentPatterns] = {{0, 8}, {1, 8}, {2, 8}, {3, 8}, {4, 8},
                                   {5, 8}, {8, 512}, {6, 8}, {7, 8}};
    // Each value is the user's pick times its factor, placed at 11 + 4·i. The ninth pattern goes
    // seventh, at offset 35, so a pick of 2 there is written as 00 00 04 00 (1024). With nine
    // patterns the values fill bytes 11 to 46.
    for (int i = 0; i < kAlignmentPatterns; ++i)
        putBigEndian32(frame + 11 + 4 * i, results[order[i].pattern] * order[i].factor);
}

} // namespace CommandFrame
