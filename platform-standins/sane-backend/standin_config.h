// Settings of the simulated scanner, read from the file named by the
// environment variable VEMO_SANE_STANDIN_CONFIG at each init. Without the
// variable (or file) the defaults below apply.
//
// File format: one "key = value" a line; blank lines and lines starting
// with '#' are ignored; unknown keys are ignored.
//
//   device = name;vendor;model;type   adds a device (repeatable); when no
//                                     device line is given, one default device
//                                     "vemo-t580:usb:0001" is listed
//   devices = none                    lists no device at all
//   feeder = 1|0                      the device has a document feeder (1)
//   feeder_pages = N                  pages in the feeder per job (3);
//                                     0 makes a feeder start fail with 7
//   block_size = N                    largest block a read returns (131072)
//   block_delay_ms = N                pause before each read answers (5)
//   empty_page_marker = 0|1           start every page with a zero-length
//                                     block that carries the new-page state
//   leading_bytes = N                 filler bytes sent before the first page
//                                     marker of a job (0)
//   skew_degrees = X                  the document lies turned by X degrees
//   images = path;path...             pages are these image files in turn
//                                     (stretched over an A4 sheet) in place of
//                                     the generated document
//   dump_dir = folder                 every page as sent is also written to
//                                     "<folder>/job<J>_page<P>.rgb" (J counts
//                                     jobs since init, P pages of the job)
//   fail.<entry> = status             the entry point answers with this status
//                                     (init, get_devices, open, control_option,
//                                     get_parameters, start, read, set_io_mode,
//                                     get_select_fd); get_option_descriptor
//                                     answers null when any value is set
//   fail.control_option.<n> = status  only option n fails
//   fail.read_after = N               the read failure starts after N good
//                                     reads of a job (0)
//   parameters.pixels_per_line = N    get_parameters answers these in place of
//   parameters.lines = N              the computed values (the data stream
//                                     keeps the computed size)
#pragma once

#include <map>
#include <string>
#include <vector>

namespace standin {

struct DeviceEntry {
    std::string name;
    std::string vendor;
    std::string model;
    std::string type;
};

struct Config {
    std::vector<DeviceEntry> devices;
    bool feeder = true;
    int feederPages = 3;
    int blockSize = 131072;
    int blockDelayMs = 5;
    bool emptyPageMarker = false;
    long long leadingBytes = 0;
    double skewDegrees = 0.0;
    std::vector<std::string> images;
    std::string dumpDir;
    std::map<std::string, int> failures; // "read", "control_option.13", ...
    int failReadAfter = 0;
    bool overridePixelsPerLine = false;
    int pixelsPerLine = 0;
    bool overrideLines = false;
    int lines = 0;

    // The injected status for an entry point, or 0.
    int failure(const std::string& entry) const;
};

// Reads the configuration named by VEMO_SANE_STANDIN_CONFIG (defaults when
// unset or unreadable).
Config loadConfig();

// Parses configuration text (for the loader and for checks).
Config parseConfig(const std::string& text);

} // namespace standin
