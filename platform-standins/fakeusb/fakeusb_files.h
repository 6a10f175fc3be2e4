// Points the USB stand-in at a scenario file and a call log in a temporary
// folder for the life of the object, and reads the log back.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace standins {

class FakeUsbFiles {
public:
    explicit FakeUsbFiles(const std::string& folder)
        : m_scenario(folder + "/fakeusb.scenario"), m_log(folder + "/fakeusb.log")
    {
        setenv("FAKEUSB_SCENARIO", m_scenario.c_str(), 1);
        setenv("FAKEUSB_LOG", m_log.c_str(), 1);
        setScenario("");
    }
    ~FakeUsbFiles()
    {
        unsetenv("FAKEUSB_SCENARIO");
        unsetenv("FAKEUSB_LOG");
    }
    FakeUsbFiles(const FakeUsbFiles&) = delete;
    FakeUsbFiles& operator=(const FakeUsbFiles&) = delete;

    // Replaces the scenario and starts a fresh call log.
    void setScenario(const std::string& text)
    {
        std::ofstream(m_scenario, std::ios::trunc) << text;
        clearCalls();
    }
    void clearCalls() { std::ofstream(m_log, std::ios::trunc); }
    std::string scenario() const { return read(m_scenario); }

    // The logged calls whose line starts with `prefix`.
    std::vector<std::string> calls(const std::string& prefix = "") const
    {
        std::vector<std::string> out;
        std::istringstream lines(read(m_log));
        std::string line;
        while (std::getline(lines, line)) {
            if (line.compare(0, prefix.size(), prefix) == 0)
                out.push_back(line);
        }
        return out;
    }

    // The data of the bulk OUT transfers, as hex text, in order.
    std::vector<std::string> sentFrames() const
    {
        std::vector<std::string> out;
        for (const std::string& call : calls("bulk_transfer ")) {
            const size_t at = call.find(" data=");
            if (call.find("endpoint=0x0001") != std::string::npos && at != std::string::npos)
                out.push_back(call.substr(at + 6));
        }
        return out;
    }

private:
    static std::string read(const std::string& path)
    {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string m_scenario;
    std::string m_log;
};

} // namespace standins
