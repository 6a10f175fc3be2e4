// scanwright: the scanning window is not part of this build yet. For now the
// program loads the scanner backend, lists the scanners it finds and says so.
#include "sdk/VemoScanSDK.h"

#include <QApplication>

#include <cstdio>
#include <vector>

namespace {

const char* text(const char* value)
{
    return value ? value : "";
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);

    VemoScanSDK scanner;
    const SANE_Status status = scanner.InitContext();
    if (status != SANE_STATUS_GOOD) {
        std::printf("The scanner backend %s could not be started: %s\n", VemoScanSDK::kBackendPath,
                    SaneStatusText(status));
    } else {
        std::vector<SANE_Device> devices;
        const SANE_Status listed = scanner.GetAllDevice(devices);
        if (listed != SANE_STATUS_GOOD)
            std::printf("Listing the scanners failed: %s\n", SaneStatusText(listed));
        else if (devices.empty())
            std::printf("No scanner found.\n");
        for (const SANE_Device& device : devices)
            std::printf("Scanner: %s (%s %s)\n", text(device.name), text(device.vendor),
                        text(device.model));
    }
    std::printf("The scanning window is not available in this build yet.\n");
    std::fflush(stdout);
    return 1;
}
