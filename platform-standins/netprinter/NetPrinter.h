// A simulated network printer on a loopback address: answers the status
// request datagram on UDP port 9300 with a reply that can be switched while it
// runs, acknowledges the maintenance commands (cleaning, alignment), and logs
// every datagram it receives. Optionally accepts raw print jobs
// on a TCP port and holds them open, so that CUPS keeps the job printing.
#pragma once

#include "StatusReplyBuilder.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class NetPrinter {
public:
    enum class Mode {
        Answer,  // reply to every status request
        Silent,  // receive, log, never reply
        Off,     // no socket at all: requests meet a closed port
    };

    struct Request {
        std::chrono::steady_clock::time_point at;
        Bytes data;
        std::string from;
    };

    NetPrinter(std::string address, int udpPort = 9300, int tcpPort = 0);
    ~NetPrinter();
    NetPrinter(const NetPrinter&) = delete;
    NetPrinter& operator=(const NetPrinter&) = delete;

    // Binds the sockets and starts serving; false when a socket cannot be bound.
    bool start();
    void stop();

    void setReply(const Bytes& reply);
    // Returns once the printer serves in the new mode.
    void setMode(Mode mode);
    // Answers each status request this much later (the serving thread waits).
    void setReplyDelay(std::chrono::milliseconds delay);
    // Appends one line per received datagram ("<from> <hex>").
    void setLogFile(const std::string& path);

    std::vector<Request> requests() const;
    size_t requestCount() const;
    size_t jobConnections() const;
    // Closes the job connections (the jobs end).
    void releaseJobs();

    static bool isStatusRequest(const Bytes& data);

private:
    void run();
    bool openUdp();
    void closeUdp();
    void serveDatagram();
    void acceptJob();
    void holdJob(int fd);
    void dropJob(int fd);

    std::string m_address;
    int m_udpPort;
    int m_tcpPort;
    int m_udp = -1;
    int m_tcp = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    std::atomic<bool> m_stop{false};

    mutable std::mutex m_mutex;
    Bytes m_reply;
    Mode m_mode = Mode::Answer;
    std::chrono::milliseconds m_replyDelay{0};
    std::atomic<Mode> m_appliedMode{Mode::Answer};
    std::string m_logFile;
    std::vector<Request> m_requests;
    std::vector<int> m_jobs;     // receiving job data
    std::vector<int> m_heldJobs; // all data in, held open: still printing
};
