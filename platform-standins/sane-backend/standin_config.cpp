/*
 * Turns "key = value" text into a Config for the simulated scanner. loadConfig reads the file
 * named by an environment variable and hands its text to parseConfig, which walks it line by line.
 * Small helpers trim fields, split ';' lists and convert numbers, falling back to a given value on
 * bad input. After parsing, a default device is added when no device line appeared, and block
 * size, delay and leading bytes are raised to their lower bounds.
 */
#include "standin_config.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace standin {

namespace {

std::string trim(const std::string& text)
{
    // An all-whitespace or empty string yields an empty result, so callers can test for empty
    // fields directly.
    const size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return std::string();
    const size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(text);
    while (std::getline(stream, part, separator))
        parts.push_back(trim(part));
    return parts;
}

long long toNumber(const std::string& text, long long fallback)
{
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // The value is accepted only when at least one digit was read and the whole text was consumed;
    // "12x", "" and " 7" all give the fallback.
    return (end && end != text.c_str() && *end == '\0') ? value : fallback;
}

int toInt(const std::string& text, int fallback)
{
    const long long value = toNumber(text, fallback);
    // Values outside plus or minus 2147483647 give the fallback rather than wrapping, e.g.
    // "3000000000" keeps the previous setting.
    return (value < -2147483647LL || value > 2147483647LL) ? fallback : int(value);
}

DeviceEntry defaultDevice()
{
    return {"vemo-t580:usb:0001", "VEMO", "T580", "multi-function peripheral"};
}

} // namespace

int Config::failure(const std::string& entry) const
{
    const auto found = failures.find(entry);
    // An entry with no "fail." line answers 0, which callers treat as no injected failure.
    return found == failures.end() ? 0 : found->second;
}

Config parseConfig(const std::string& text)
{
    Config config;
    bool devicesGiven = false;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        line = trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = trim(line.substr(0, equals));
        const std::string value = trim(line.substr(equals + 1));

        if (key == "device") {
            std::vector<std::string> fields = split(value, ';');
            // Pads missing fields with empty strings and drops any past the fourth, e.g. "a;b"
            // gives an empty model and type.
            fields.resize(4);
            config.devices.push_back({fields[0], fields[1], fields[2], fields[3]});
            devicesGiven = true;
        } else if (key == "devices" && value == "none") {
            // Only marks devices as given, so no default is added; any device lines still add
            // their entries.
            devicesGiven = true;
        } else if (key == "feeder") {
            // Unparsable text counts as 1, so the feeder stays on.
            config.feeder = toInt(value, 1) != 0;
        } else if (key == "feeder_pages") {
            config.feederPages = toInt(value, config.feederPages);
        } else if (key == "block_size") {
            config.blockSize = toInt(value, config.blockSize);
        } else if (key == "block_delay_ms") {
            config.blockDelayMs = toInt(value, config.blockDelayMs);
        } else if (key == "empty_page_marker") {
            config.emptyPageMarker = toInt(value, 0) != 0;
        } else if (key == "leading_bytes") {
            config.leadingBytes = toNumber(value, 0);
        } else if (key == "skew_degrees") {
            // Non-numeric text becomes 0 degrees.
            config.skewDegrees = std::atof(value.c_str());
        } else if (key == "images") {
            for (const std::string& path : split(value, ';'))
                if (!path.empty())
                    config.images.push_back(path);
        } else if (key == "dump_dir") {
            config.dumpDir = value;
        } else if (key == "fail.read_after") {
            // Must be tested before the generic "fail." branch, or "read_after" would be stored as
            // an entry-point status.
            config.failReadAfter = toInt(value, 0);
        } else if (key.compare(0, 5, "fail.") == 0) {
            // The key after "fail." becomes the map key, e.g. "fail.control_option.13" is stored
            // as "control_option.13"; unparsable text gives status 9.
            config.failures[key.substr(5)] = toInt(value, 9);
        } else if (key == "parameters.pixels_per_line") {
            config.overridePixelsPerLine = true;
            config.pixelsPerLine = toInt(value, 0);
        } else if (key == "parameters.lines") {
            config.overrideLines = true;
            config.lines = toInt(value, 0);
        }
    }
    if (!devicesGiven)
        config.devices.push_back(defaultDevice());
    if (config.blockSize < 1)
        config.blockSize = 1;
    if (config.blockDelayMs < 0)
        config.blockDelayMs = 0;
    if (config.leadingBytes < 0)
        config.leadingBytes = 0;
    return config;
}

Config loadConfig()
{
    const char* path = std::getenv("VEMO_SANE_STANDIN_CONFIG");
    // An unset or empty variable parses empty text, which yields all defaults plus the default
    // device.
    if (!path || !*path)
        return parseConfig(std::string());
    // A file that cannot be opened streams nothing, so the text stays empty and defaults apply.
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return parseConfig(text.str());
}

} // namespace standin
