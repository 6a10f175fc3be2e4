// The sandbox hides the real install root and network: what a test writes
// under the install root lands in the private folder behind it.
#include "testkit.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

TEST(Sandbox, InstallRootIsPrivate)
{
    ASSERT_TRUE(testkit::inSandbox());
    const std::string root = getenv("VEMO_SANDBOX_ROOT");
    for (const char* dir : {"bin", "cfg", "data", "log", "scan", "scan/tmp", "tool", "temp"})
        EXPECT_TRUE(testkit::fileExists(std::string("/opt/vemo/vemo-printer-t580/") + dir)) << dir;
    ASSERT_TRUE(testkit::writeFile("/opt/vemo/vemo-printer-t580/cfg/probe", "x"));
    EXPECT_EQ(testkit::readFile(root + "/cfg/probe"), "x");
}

TEST(Sandbox, OnlyLoopbackIsUp)
{
    ifaddrs* list = nullptr;
    ASSERT_EQ(getifaddrs(&list), 0);
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (a->ifa_flags & IFF_UP)
            EXPECT_TRUE(a->ifa_flags & IFF_LOOPBACK) << a->ifa_name;
    }
    freeifaddrs(list);

    // Any 127.x address can be bound, so peers can each have their own.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(80);
    inet_pton(AF_INET, "127.0.0.7", &addr.sin_addr);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);
}
