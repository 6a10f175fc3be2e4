// Stand-alone driver for fuzz targets when libFuzzer is not available:
// replays every file of the given folders and a fixed number of
// deterministic mutations of them through LLVMFuzzerTestOneInput.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

// The folders named on the command line are read into one corpus, each input is run once through
// the target, and then mutated copies are run until the time budget ends. The generator has a
// fixed seed, so two runs over the same corpus try the same mutations in the same order. When no
// folder yields a file, the corpus holds one empty input, so the mutation loop still has something
// to start from.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

static std::vector<std::vector<uint8_t>> readFolder(const std::string& dir)
{
    std::vector<std::vector<uint8_t>> inputs;
    DIR* d = opendir(dir.c_str());
    if (!d)
        return inputs;
    while (dirent* e = readdir(d)) {
        std::string path = dir + "/" + e->d_name;
        struct stat st;
        // lstat does not follow links, so symbolic links and all non-regular entries (folders,
        // ".", "..") are skipped.
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        FILE* f = fopen(path.c_str(), "rb");
        if (!f)
            continue;
        std::vector<uint8_t> buf(static_cast<size_t>(st.st_size));
        size_t got = buf.empty() ? 0 : fread(buf.data(), 1, buf.size(), f);
        // The buffer is sized from stat and then cut to what fread returned, so a file that shrank
        // meanwhile gives fewer bytes; an empty file skips fread altogether.
        buf.resize(got);
        fclose(f);
        inputs.push_back(std::move(buf));
    }
    closedir(d);
    return inputs;
}

int main(int argc, char** argv)
{
    int seconds = 10;
    std::vector<std::vector<uint8_t>> corpus;
    for (int i = 1; i < argc; ++i) {
        // "-max_total_time=30" gives a 30 second budget; other dash options are ignored. atoi of a
        // non-number gives 0, and then the mutation loop never runs.
        if (strncmp(argv[i], "-max_total_time=", 16) == 0)
            seconds = atoi(argv[i] + 16);
        else if (argv[i][0] != '-') {
            auto more = readFolder(argv[i]);
            corpus.insert(corpus.end(), more.begin(), more.end());
        }
    }
    if (corpus.empty())
        corpus.push_back({});
    for (auto& input : corpus)
        LLVMFuzzerTestOneInput(input.data(), input.size());

    std::mt19937 rng(12345);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    unsigned long runs = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        std::vector<uint8_t> input = corpus[rng() % corpus.size()];
        // Each run starts from a fresh copy of a corpus entry and applies 1 to 8 edits.
        int edits = 1 + rng() % 8;
        for (int i = 0; i < edits; ++i) {
            switch (rng() % 4) {
            case 0:
                if (!input.empty())
                    input[rng() % input.size()] = static_cast<uint8_t>(rng());
                break;
            case 1:
                input.insert(input.begin() + (input.empty() ? 0 : rng() % input.size()),
                             static_cast<uint8_t>(rng()));
                break;
            case 2:
                if (!input.empty())
                    input.erase(input.begin() + rng() % input.size());
                break;
            default:
                if (!input.empty())
                    input.resize(rng() % input.size());
                break;
            }
        }
        LLVMFuzzerTestOneInput(input.data(), input.size());
        ++runs;
    }
    printf("fuzz driver: %lu runs\n", runs);
    return 0;
}
