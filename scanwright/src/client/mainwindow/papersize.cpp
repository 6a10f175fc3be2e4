/*
 * Reads and writes the length texts of the paper fields with charconv, so a dot is always the
 * decimal sign, and converts them between mm, cm and inch. Results into millimetres from cm or
 * inch, and into centimetres from inch, are truncated to whole numbers, while the other
 * conversions keep two or three decimals. The paper size table lives here; its custom row is
 * overwritten by scanPreview.
 */
#include "mainwindow/papersize.h"

#include <charconv>
#include <cmath>
#include <limits>

int def_vemo_papers[3][2] = {{210, 297}, {176, 250}, {209, 297}};

namespace papersize {

double readNumber(const char* text)
{
    if (!text)
        return 0;
    const char* p = text;
    // Leading whitespace and one sign are skipped, then digits with at most one dot and no
    // exponent: "  12.5mm" gives 12.5, while "-", "." or "mm" give 0.
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
        ++p;
    const char* start = p;
    if (*p == '+' || *p == '-')
        ++p;
    int digitCount = 0;
    while (*p >= '0' && *p <= '9') {
        ++p;
        ++digitCount;
    }
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9') {
            ++p;
            ++digitCount;
        }
    }
    if (digitCount == 0)
        return 0;
    // from_chars takes no leading '+'.
    const char* first = (*start == '+') ? start + 1 : start;
    double value = 0;
    const auto result = std::from_chars(first, p, value, std::chars_format::fixed);
    // A number too large for a double also reads as 0.
    if (result.ec != std::errc())
        return 0;
    return value;
}

std::string formatFixed(double value, int decimals)
{
    if (!std::isfinite(value))
        value = 0;
    // Fixed notation of the largest double needs over 300 digits before the dot; a request that
    // still does not fit, e.g. one with too many decimals, returns "0".
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return "0";
    return std::string(buffer, result.ptr);
}

// Out-of-range values clamp to the int limits and NaN gives 0; 210.058 gives 210 and -0.7 gives 0.
int truncateToInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

} // namespace papersize

namespace {

bool knownUnit(vemo::vemo_paper_unit unit)
{
    return unit == vemo::unit_mm || unit == vemo::unit_cm || unit == vemo::unit_inch;
}

std::string wholeNumber(double value)
{
    return std::to_string(papersize::truncateToInt(value));
}

} // namespace

// from \ to   mm                 cm                 inch
// mm          unchanged          / 10, 2 decimals   x 0.0393701, 3 decimals
// cm          x 10, truncated    unchanged          x 0.3937008, 3 decimals
// inch        x 25.4, truncated  x 2.54, truncated  unchanged
std::string unit_convert(const char* text, vemo::vemo_paper_unit from, vemo::vemo_paper_unit to)
{
    if (!knownUnit(from) || !knownUnit(to))
        return std::string();
    // The same unit returns the text untouched, not reparsed, so anything after the number stays
    // in it.
    if (from == to)
        return text ? std::string(text) : std::string();
    const double value = papersize::readNumber(text);
    switch (from) {
    case vemo::unit_mm:
        if (to == vemo::unit_cm)
            return papersize::formatFixed(value / 10, 2);
        return papersize::formatFixed(value * 0.0393701, 3);
    case vemo::unit_cm:
        if (to == vemo::unit_mm)
            return wholeNumber(value * 10);
        return papersize::formatFixed(value * 0.3937008, 3);
    case vemo::unit_inch:
        if (to == vemo::unit_mm)
            return wholeNumber(value * 25.4);
        return wholeNumber(value * 2.54);
    }
    return std::string();
}
