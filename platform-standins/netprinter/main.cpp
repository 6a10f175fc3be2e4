// netprinter: a simulated network printer for manual tests.
//
//   netprinter ADDRESS REPLY_HEX_FILE [LOG_FILE] [--jobs]
//
// Answers status requests on ADDRESS:9300 with the bytes of REPLY_HEX_FILE
// (hex text, read again for every request; an empty or missing file means no
// answer), appends every request to LOG_FILE, and with --jobs holds raw print
// jobs on ADDRESS:9100. Runs until killed.
#include "NetPrinter.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

static volatile std::sig_atomic_t s_stop = 0;

static Bytes readHexFile(const char* path)
{
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Bytes out;
    std::string digits;
    for (char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += c;
    }
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: netprinter ADDRESS REPLY_HEX_FILE [LOG_FILE] [--jobs]\n");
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
        const Bytes reply = readHexFile(argv[2]);
        printer.setMode(reply.empty() ? NetPrinter::Mode::Silent : NetPrinter::Mode::Answer);
        printer.setReply(reply);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}
