// The program against the backend at its fixed path, in the sandbox.
#include "testkit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

using ::testing::HasSubstr;

namespace {

// Fixed install path of the backend that the program loads. The test writes a file here, which is
// why it has to run in the sandbox.
const char* const kBackend = "/opt/vemo/vemo-printer-t580/scan/sane-vemo-t580.so";

// Runs scanwright; returns its exit code and standard output.
int runScanwright(std::string& output)
{
    output.clear();
    // SCANWRIGHT_EXE comes from the build. Standard error is dropped, so only standard output is
    // matched.
    FILE* pipe = popen(SCANWRIGHT_EXE " 2>/dev/null", "r");
    if (!pipe)
        return -1;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    const int status = pclose(pipe);
    // A failed popen and an exit by signal both come back as -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ScanwrightProgram, ListsTheScannersOfTheInstalledBackend)
{
    ASSERT_TRUE(testkit::inSandbox());
    std::string output;

    // Before the copy, the backend at the fixed path fails to start with an I/O error, and the
    // program exits with 1.
    EXPECT_EQ(runScanwright(output), 1);
    EXPECT_THAT(output, HasSubstr("The scanner backend /opt/vemo/vemo-printer-t580/scan/"
                                  "sane-vemo-t580.so could not be started: Error during device I/O"));
    EXPECT_THAT(output, HasSubstr("The scanning window is not available in this build yet."));

    // With default options, copy_file throws if the file is already there.
    std::filesystem::copy_file(STANDIN_BACKEND, kBackend);
    // After the copy, the program lists the backend's device and still exits with 1.
    EXPECT_EQ(runScanwright(output), 1);
    EXPECT_THAT(output, HasSubstr("[ScanSDK] -----InitContext-----\n"));
    EXPECT_THAT(output, HasSubstr("Scanner: vemo-t580:usb:0001 (VEMO T580)\n"));
    EXPECT_THAT(output, HasSubstr("The scanning window is not available in this build yet."));
}

} // namespace
