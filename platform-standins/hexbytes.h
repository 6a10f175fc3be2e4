// Reads the hex digits of a text as bytes (two digits a byte; anything that
// is not a hex digit is skipped). Used by the stand-ins' scenario files.
#pragma once

#include <cctype>
#include <string>
#include <vector>

namespace standins {

inline std::vector<unsigned char> hexBytes(const std::string& text)
{
    std::vector<unsigned char> out;
    std::string digits;
    for (char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += c;
    }
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

} // namespace standins
