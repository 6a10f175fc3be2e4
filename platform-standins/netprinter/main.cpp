// netprinter: a simulated network printer for manual tests.
//
//   netprinter ADDRESS REPLY_FILE [LOG_FILE] [--jobs]
//
// Answers status requests on ADDRESS:9300 with the reply described by
// REPLY_FILE, read again ten times a second so it can be switched while the
// printer runs; an empty or missing file means no answer. The file holds
// either the reply's bytes as hex text, or lines key=value:
//
//   status=0x02            state byte (0x00 Ready, 0x02 Busy, 0x10 Printing ...)
//   errors=0x6151,0x6152   error codes
//   warnings=0x6143        warning codes
//   inks=80,60,40,20       black, cyan, magenta, yellow levels
//   vendor=, product=, serial=, firmware=   reply texts
//
// Every request is appended to LOG_FILE; with --jobs raw print jobs are held
// open on ADDRESS:9100. Runs until killed.
#include "hexbytes.h"
#include "NetPrinter.h"

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

static volatile std::sig_atomic_t s_stop = 0;

static std::vector<uint16_t> codes(const std::string& list)
{
    std::vector<uint16_t> out;
    std::stringstream in(list);
    std::string item;
    while (std::getline(in, item, ',')) {
        if (!item.empty())
            out.push_back(static_cast<uint16_t>(std::stoul(item, nullptr, 0)));
    }
    return out;
}

static Bytes replyFromFields(const std::string& text)
{
    StatusReplyContent content;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        if (key == "status")
            content.status = static_cast<unsigned char>(std::stoul(value, nullptr, 0));
        else if (key == "errors")
            content.errors = codes(value);
        else if (key == "warnings")
            content.warnings = codes(value);
        else if (key == "inks") {
            const std::vector<uint16_t> levels = codes(value);
            if (levels.size() == 4)
                content.inks(levels[0], levels[1], levels[2], levels[3]);
        } else if (key == "vendor")
            content.vendor = value;
        else if (key == "product")
            content.product = value;
        else if (key == "serial")
            content.serial = value;
        else if (key == "firmware")
            content.firmware = value;
    }
    return BuildUdpStatusReply(content);
}

static Bytes readReplyFile(const char* path)
{
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.find('=') != std::string::npos)
        return replyFromFields(text);
    return standins::hexBytes(text);
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: netprinter ADDRESS REPLY_FILE [LOG_FILE] [--jobs]\n");
        return 2;
    }
    bool jobs = false;
    const char* log = nullptr;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--jobs") == 0)
            jobs = true;
        else
            log = argv[i];
    }
    NetPrinter printer(argv[1], 9300, jobs ? 9100 : 0);
    if (log)
        printer.setLogFile(log);
    if (!printer.start()) {
        std::fprintf(stderr, "netprinter: cannot bind %s\n", argv[1]);
        return 1;
    }
    std::signal(SIGINT, [](int) { s_stop = 1; });
    std::signal(SIGTERM, [](int) { s_stop = 1; });
    while (!s_stop) {
        const Bytes reply = readReplyFile(argv[2]);
        printer.setMode(reply.empty() ? NetPrinter::Mode::Silent : NetPrinter::Mode::Answer);
        printer.setReply(reply);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}
