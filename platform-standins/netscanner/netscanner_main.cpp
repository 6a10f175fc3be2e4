// Runs the simulated network scanner with a two-page job until interrupted:
//   netscanner [address]   (default 127.0.0.2)
#include "netscanner.h"

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {
volatile sig_atomic_t running = 1;
void onSignal(int) { running = 0; }
} // namespace

int main(int argc, char** argv)
{
    netscanner::SimScanner scanner(argc > 1 ? argv[1] : "127.0.0.2");
    netscanner::Script script;
    script.pages = {{{std::string(1000, 'a'), std::string(500, 'b')}}, {{std::string(800, 'c')}}};
    scanner.setScript(script);
    std::string error;
    if (!scanner.start(&error)) {
        std::fprintf(stderr, "netscanner: %s\n", error.c_str());
        return 1;
    }
    signal(SIGINT, onSignal);
    signal(SIGTERM, onSignal);
    while (running)
        pause();
    scanner.stop();
    return 0;
}
