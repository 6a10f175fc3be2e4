// One client connection: the command loop of a connection process, its
// handles, and the data process of its current scan.
#pragma once

#include "clientLink.h"
#include "commDef.h"

#include <functional>
#include <set>
#include <string>
#include <sys/types.h>

// The data process of a scan, held by a pidfd so that it is never confused
// with a later process that got the same pid.
class DataProcess {
public:
    DataProcess() = default;
    ~DataProcess();
    DataProcess(const DataProcess&) = delete;
    DataProcess& operator=(const DataProcess&) = delete;

    void adopt(pid_t pid);
    bool running() const;
    // SIGKILL when still running, then waits until it has ended.
    void killAndWait();
    pid_t pid() const { return pid_; }

private:
    void release();
    pid_t pid_ = 0;
    int pidfd_ = -1;
};

class PageFile;
class StreamBuffer;
struct iovec;

class Connection {
public:
    Connection(int socket, const char* scanDir);

    // Serves commands until the client goes away or SIGQUIT arrives.
    void run();

private:
    // One command with its request and replies.
    void dispatch(int32_t command);

    // Receives a request record with one receive call; false (after the
    // command's log line) when fewer bytes arrived.
    template <class Req> bool receiveRequest(Req& req, const char* shortMessage);
    template <class Rec> bool sendRecord(const Rec& rec);
    bool sendInt(int32_t value);
    void replyInt(int32_t value, const char* failMessage);

    // A client handle as a descriptor: itself when this connection handed it
    // out as a USB device (or as a scan-data socket), else -1: a device or
    // socket that cannot be reached.
    int ownDevice(int32_t handle) const;
    VemoSocket ownSocket(const VemoSocket& socket) const;

    void findDevices();
    void reopenDevice();
    void closeDevice();
    void usbScanStart();
    void usbScanAbort();
    void tcpSendOsl();
    void tcpScanStart();
    void tcpScanAbort();
    void tcpAdfStatus();
    void tcpDeviceProperties();
    void deleteFile();
    // Aborts on the scanner, ends the data process and removes the scan's
    // page files; returns the scanner abort's result.
    int abortScan(const std::function<int()>& abortOnScanner, const char* fileName,
                  size_t fieldSize);

    // Forks the data process; the start reply goes out (under the send lock)
    // before the data process can send its first record.
    template <class StartRes, class Loop> void startDataProcess(StartRes& reply, Loop loop);

    // Closes the open page file and creates the next one (page index, then
    // the index moves on). When it cannot be created, sends the record with
    // result 11 that ends the scan and returns false.
    template <class Rec>
    bool beginPage(PageFile& page, const std::string& baseName, int& pageIndex,
                   const char* failMessage);

    void usbRecordLoop(int devfd, const std::string& baseName);
    void tcpRecordLoop(VemoSocket socket, const std::string& baseName);
    // Relays `count` data blocks that lie whole in `ahead` (their bytes at
    // `blocks`): one write of them to the page file, then their records in
    // one send, so that a record never arrives before its bytes are in the
    // page file. The last record's result.
    // Sends whole records of a data process in one send; a record that did
    // not go out logs its line.
    void sendDataRecords(const uint8_t* wire, size_t records);
    int relayBlocks(VemoSocket& socket, StreamBuffer& ahead, PageFile& page, iovec* blocks,
                    size_t count, int pageIndex);

    int socket_;
    const char* scanDir_;
    std::set<int> devices_;     // USB devices handed out
    std::set<int> dataSockets_; // scan-data sockets handed out
    SendLock sendLock_;
    DataProcess dataProc_;
    int filename_index = 0;
};

// The connection process: closes the listener's socket, serves the client,
// and ends the process.
[[noreturn]] void runConnectionProcess(int clientSocket, int listenSocket);
