// Streams a few hundred MB from the simulated network scanner through the
// real scanrelay daemon into page files, against a raw loopback copy of the
// same stream from the same scanner into one file by a process of its own. After a warm-up pair the
// two run in turn; the medians and the median of the per-pair ratios
// (copy time / relay time: 1 means as fast as the copy) are printed with the
// load average. Run it in the sandbox, once as it is and once on one core:
//
//   testkit/sandbox.sh --net build-bench/bench/relay/bench_relay [MiB] [block-bytes] [pairs]
//   taskset -c 3 testkit/sandbox.sh --net build-bench/bench/relay/bench_relay ...
// SCANRELAY=path runs another build of the daemon; RELAY_LOG=path keeps a
// copy of its info log.
#include "daemon_harness.h"
#include "netscanner.h"
#include "relay_client.h"
#include "testkit.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace relaytest;

namespace {

constexpr const char* kScannerIp = "127.0.0.2";
constexpr int32_t kOpenDevice = 1;
constexpr int32_t kTcpStart = 14;
constexpr int32_t kDeleteFile = 19;
constexpr int kPages = 4;

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

int connectTo(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, kScannerIp, &a.sin_addr);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        fd = -1;
    }
    return fd;
}

// The plain copy: arms a job with a scan-start form on port 80, then copies
// port 2080 to one file until the scanner closes. Bytes copied, -1 on error.
long long rawCopy(const std::string& path)
{
    int http = connectTo(80);
    if (http < 0)
        return -1;
    const std::string form = "POST /netscan/post HTTP/1.1\r\nContent-Length: 10\r\n\r\nSCANTYPE=2";
    char reply[512];
    const bool armed = send(http, form.data(), form.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(form.size())
        && recv(http, reply, sizeof reply, 0) > 0;
    close(http);
    int data = armed ? connectTo(2080) : -1;
    int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    long long total = data >= 0 && out >= 0 ? 0 : -1;
    std::vector<char> buffer(1 << 20);
    while (total >= 0) {
        ssize_t n = recv(data, buffer.data(), buffer.size(), 0);
        if (n <= 0)
            break;
        if (write(out, buffer.data(), static_cast<size_t>(n)) != n)
            total = -1;
        else
            total += n;
    }
    if (data >= 0)
        close(data);
    if (out >= 0)
        close(out);
    return total;
}

// One network scan through the daemon; the number of page bytes its
// records announce, -1 when the scan did not end as a finished job.
long long relayScan(RelayClient& c, std::string* baseName)
{
    if (!c.send(kTcpStart, vemoSocketBytes(0, kScannerIp) + settingBytes(Settings())))
        return -1;
    const Bytes reply = c.receive(264);
    if (reply.size() != 264 || geti32(reply, 0) != 0)
        return -1;
    *baseName = std::string(reply.c_str() + 8);
    long long total = 0;
    while (true) {
        const Bytes b = c.receive(16);
        if (b.size() != 16)
            return -1;
        const TcpRecord r = tcpRecord(b);
        if (r.result != 0)
            return r.result == 5 ? total : -1;
        total += r.bufferLen;
    }
}

// Waits until the daemon has handled every earlier command (it serves a
// connection's commands in order): the removal of a scan's page files, which
// can take long where the file system discards freed blocks, is then not
// timed with the next scan.
bool inSync(RelayClient& c)
{
    return c.send(kOpenDevice, int32Bytes(0)) && c.receive(4).size() == 4;
}

// The copy runs in a process of its own, as the relay's data process does,
// forked before the stream is built: it copies on each byte from `order`
// and answers with the bytes copied.
struct CopyProcess {
    int order = -1;
    int answer = -1;
    pid_t pid = -1;

    bool start(const std::string& path)
    {
        int to[2], from[2];
        if (pipe(to) != 0 || pipe(from) != 0)
            return false;
        pid = fork();
        if (pid == 0) {
            close(to[1]);
            close(from[0]);
            char c;
            while (read(to[0], &c, 1) == 1) {
                const long long n = rawCopy(path);
                if (write(from[1], &n, sizeof n) != sizeof n)
                    break;
            }
            _exit(0);
        }
        close(to[0]);
        close(from[1]);
        order = to[1];
        answer = from[0];
        return pid > 0;
    }
    long long copy()
    {
        long long n = -1;
        if (write(order, "c", 1) != 1 || read(answer, &n, sizeof n) != sizeof n)
            return -1;
        return n;
    }
    void stop()
    {
        close(order);
        close(answer);
        waitpid(pid, nullptr, 0);
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (!testkit::inSandbox()) {
        fprintf(stderr, "run it through testkit/sandbox.sh --net\n");
        return 2;
    }
    const long long mib = argc > 1 ? atoll(argv[1]) : 256;
    const size_t blockSize = argc > 2 ? static_cast<size_t>(atoll(argv[2])) : 65536;
    const int pairs = argc > 3 ? std::max(1, atoi(argv[3])) : 3;
    if (mib <= 0 || blockSize == 0 || blockSize > 999999)
        return 2;

    const std::string copyPath = std::string(kScanDir) + "/../temp/raw-copy";
    CopyProcess copier;
    if (!copier.start(copyPath))
        return 1;
    netscanner::Script script;
    const size_t blocksPerPage = static_cast<size_t>(mib << 20) / kPages / blockSize;
    std::string expected[kPages];
    for (int p = 0; p < kPages; ++p) {
        netscanner::Page page;
        for (size_t b = 0; b < blocksPerPage; ++b) {
            std::string block(blockSize, '\0');
            for (size_t i = 0; i < blockSize; ++i)
                block[i] = static_cast<char>(p * 31 + b * 7 + i * 13 + i / 509);
            expected[p] += block;
            page.blocks.push_back(std::move(block));
        }
        script.pages.push_back(std::move(page));
    }
    const long long pageBytes = static_cast<long long>(blocksPerPage * blockSize) * kPages;

    DaemonHarness daemon;
    netscanner::SimScanner scanner(kScannerIp);
    std::string error;
    const char* binary = getenv("SCANRELAY") ? getenv("SCANRELAY") : SCANRELAY_BINARY;
    if (!daemon.start(binary, &error) || !scanner.start(&error)) {
        fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    scanner.setScript(script);
    RelayClient client;
    if (!client.connectTo()) {
        fprintf(stderr, "cannot reach the daemon\n");
        return 1;
    }
    std::vector<double> copyS, relayS, ratio;
    bool ok = true;
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    cpu_set_t cpus;
    const int cores = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
    for (int i = -1; i < pairs; ++i) {
        auto t0 = Clock::now();
        const long long copied = copier.copy();
        auto t1 = Clock::now();
        std::string base;
        const long long relayed = relayScan(client, &base);
        auto t2 = Clock::now();
        ok = ok && copied > pageBytes && relayed == pageBytes;
        for (int p = 0; p < kPages; ++p) {
            const std::string path = base + "_" + std::to_string(p) + ".tmp";
            ok = ok && testkit::readFile(path) == expected[p];
            client.send(kDeleteFile, textField(path, 256));
        }
        ok = inSync(client) && ok;
        unlink(copyPath.c_str());
        if (i < 0)
            continue;
        const double c = std::chrono::duration<double>(t1 - t0).count();
        const double r = std::chrono::duration<double>(t2 - t1).count();
        copyS.push_back(c);
        relayS.push_back(r);
        ratio.push_back(c / r);
    }
    client.closeNow();
    copier.stop();
    daemon.quit();
    scanner.stop();
    if (getenv("RELAY_LOG")) {
        FILE* keep = fopen(getenv("RELAY_LOG"), "w");
        const std::string log = testkit::readFile(std::string(kScanDir) + "/vemo_scan_info.log");
        if (keep) {
            fwrite(log.data(), 1, log.size(), keep);
            fclose(keep);
        }
    }

    printf("%lld MiB in %d pages of %zu-byte blocks, %d pairs after a warm-up pair, %d cores, load %.2f\n",
           pageBytes >> 20, kPages, blockSize, pairs, cores, load[0]);
    printf("%-12s %10s %10s %12s %10s\n", "", "copy s", "relay s", "copy/relay", "MB/s relay");
    printf("%-12s %10.3f %10.3f %12.2f %10.0f%s\n", "median", median(copyS), median(relayS), median(ratio),
           pageBytes / 1e6 / median(relayS), ok ? "" : "  (page files or records wrong)");
    return ok ? 0 : 1;
}
