// A simulated network scanner. It serves the scan form, capabilities and
// feeder status over HTTP (port 80), XML requests (port 5000) and the scan
// data stream (port 2080) on one loopback address, plays scripted pages,
// injects faults, and records every byte it receives.
#pragma once

#include <atomic>
#include <memory>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace netscanner {

struct Page {
    std::vector<std::string> blocks; // image data blocks, in order
};

struct StreamFault {
    enum Kind {
        None,
        Pause,         // stop before the block until release() (silence if never)
        CloseMidBlock, // send the header and half the block, then close
        BadSize,       // a block header whose size field is not six digits
    };
    Kind kind = None;
    size_t page = 0;
    size_t block = 0;
};

struct Script {
    std::vector<Page> pages;
    // RESULT value of the scan-start reply; empty: a reply without RESULT.
    std::string result = "0";
    bool endWithCancel = false;     // JOBCANCEL in place of JOBDONE
    bool closeDataAtOnce = false;   // accept port 2080 and close at once
    bool holdAbortReply = false;    // answer an abort only after releaseAbortReply()
    StreamFault fault;
    std::string capabilities =
        "DUPLEX=true\r\nCOLOR=COLOR\r\nMINRES=75\r\nMAXRES=1200\r\nWIDTH_FORMAT=1\r\n"
        "FAMILY=3\r\nPERMPROFILES=false\r\nPROFILE=ENABLED\r\nMAX_WIDTH=2550\r\n"
        "MAX_HEIGHT=4200\r\nBASIC_RESOLUTION=300\r\n";
    std::string adfStatusBody = "ADFSTATUS=2";
    std::string oslReply = "<?xml version=\"1.0\"?><reply>ok</reply>";
};

struct Received {
    int port;
    std::string bytes;
};

class SimScanner {
public:
    explicit SimScanner(std::string address = "127.0.0.2", int httpPort = 80,
                        int oslPort = 5000, int dataPort = 2080);
    ~SimScanner();
    SimScanner(const SimScanner&) = delete;
    SimScanner& operator=(const SimScanner&) = delete;

    // Binds the three ports; false and a reason when one cannot be bound.
    bool start(std::string* error = nullptr);
    void stop();

    void setScript(const Script& script);
    // Lets a paused stream go on.
    void release();
    // Lets a held abort reply go out (the stream has ended already).
    void releaseAbortReply();

    // Every connection's received bytes on `port`, in the order accepted.
    std::vector<std::string> received(int port) const;
    int scanStarts() const { return scanStarts_; }
    int aborts() const { return aborts_; }
    bool streamPaused() const { return paused_; }
    int streamsFinished() const { return streamsFinished_; }

    // The wire form of the stream parts, for tests that check bytes.
    static std::string preamble();
    static std::string newFile(size_t pageIndex);
    static std::string dataBlock(const std::string& bytes);

private:
    struct Listener {
        int port;
        int fd = -1;
    };
    void acceptLoop(Listener listener);
    void serve(int port, int fd, size_t slot);
    void serveHttp(int fd, size_t slot);
    void serveOsl(int fd, size_t slot);
    void serveData(int fd);
    bool receiveSome(int fd, size_t slot, std::string& into);
    // Waits while paused; false when the stream must end instead.
    bool waitWhilePaused(int fd);

    std::string address_;
    std::vector<Listener> listeners_;
    int wakePipe_[2] = {-1, -1};
    std::vector<std::thread> threads_;
    mutable std::mutex mutex_;
    std::shared_ptr<const Script> script_ = std::make_shared<const Script>(); // shared by the streams, never changed
    std::vector<Received> received_;
    std::vector<int> openConnections_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> released_{false};
    std::atomic<bool> aborted_{false};
    std::atomic<bool> abortReplyReleased_{false};
    std::atomic<bool> paused_{false};
    std::atomic<int> armedJobs_{0};
    std::atomic<int> scanStarts_{0};
    std::atomic<int> aborts_{0};
    std::atomic<int> streamsFinished_{0};
};

} // namespace netscanner
