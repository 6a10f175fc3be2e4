// Loads arbitrary bytes as a profile file; whatever loads must save, and a
// saved profile must load and save again to the same text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "policy/profile.h"

namespace {

// Scratch folder shared by every fuzz run in the process; it stays empty until scratch() first
// runs.
std::string g_dir;

void remove_scratch()
{
    // Removes the three files the harness may have made, then the folder, which rmdir removes only
    // once it is empty.
    for (const char* name : {"/in.conf", "/out.conf", "/default.conf"})
        ::unlink((g_dir + name).c_str());
    ::rmdir(g_dir.c_str());
}

const std::string& scratch()
{
    if (g_dir.empty()) {
        struct stat st;
        // /dev/shm is used when it exists, so the file written for each input stays in memory;
        // /tmp is the fallback.
        std::string base = ::stat("/dev/shm", &st) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = base + "/profile-fuzz.XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (!::mkdtemp(buf.data()))
            std::abort();
        g_dir = buf.data();
        // Registered once, on first creation, so the folder is removed at normal process exit.
        std::atexit(remove_scratch);
    }
    return g_dir;
}

// Returns everything readable; a file that cannot be opened gives an empty string, which the final
// comparison treats as ordinary text.
std::string read_file(const std::string& path)
{
    std::string text;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char block[4096];
        size_t got;
        while ((got = std::fread(block, 1, sizeof block, f)) > 0)
            text.append(block, got);
        std::fclose(f);
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string dir = scratch();
    const std::string in = dir + "/in.conf";
    const std::string out = dir + "/out.conf";
    std::FILE* f = std::fopen(in.c_str(), "wb");
    if (!f)
        std::abort();
    if (size > 0)
        std::fwrite(data, 1, size, f);
    std::fclose(f);

    // The default path also lies in the scratch folder, so a profile that writes its default file
    // touches nothing outside it.
    vemo::profile first(dir + "/default.conf");
    // Bytes that do not load are not a failure; only the save and reload path is checked.
    if (!first.load(in.c_str()))
        return 0;
    if (!first.save(out.c_str()))
        std::abort();
    const std::string saved = read_file(out);

    vemo::profile second(dir + "/default.conf");
    if (!second.load(out.c_str()) || !second.save(out.c_str()))
        std::abort();
    // Saving a reloaded profile must reproduce the first saved text byte for byte.
    if (read_file(out) != saved)
        std::abort();
    return 0;
}
