// Paper sizes and the length texts of the paper fields: sizes live in
// millimetres and are shown in mm, cm or inch. Texts always use a dot as the
// decimal sign, whatever the locale.
#pragma once

#include "policy/profile.h"

#include <string>

// Width and height in whole millimetres of A4, B5 and the custom paper, in
// the order of the paper-type list. Row 2 follows the user's custom size.
extern int def_vemo_papers[3][2];

enum PaperRow { paper_a4 = 0, paper_b5 = 1, paper_custom = 2, paper_rows = 3 };

// A length text converted between units (see the table in papersize.cpp);
// the empty text for a unit outside mm, cm and inch.
std::string unit_convert(const char* text, vemo::vemo_paper_unit from, vemo::vemo_paper_unit to);

namespace papersize {

// The leading decimal number of `text` (dot as decimal sign; reading stops at
// the first other character); 0 when there is none.
double readNumber(const char* text);
inline double readNumber(const std::string& text) { return readNumber(text.c_str()); }

// `value` with `decimals` digits after a dot.
std::string formatFixed(double value, int decimals);

// `value` truncated toward zero, held inside the int range.
int truncateToInt(double value);

} // namespace papersize
