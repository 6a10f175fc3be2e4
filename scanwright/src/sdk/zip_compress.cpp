/*
 * Packs a file or folder tree into a zip archive through minizip. zip_compress first gathers every
 * pair of entry name and source path, using EnumDirFiles for folders, and opens the archive only
 * once that list is complete. Each pair goes through add_entry, which opens a stored entry and
 * streams the file in with WriteInZipFile. ArchiveGuard owns the open archive, so any early return
 * still closes it; close() is the one success path, and its result decides what zip_compress
 * returns.
 */
#include "sdk/zip_compress.h"

#include "UniqueHandles.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <sys/stat.h>

namespace zip {

namespace {

// Closes the archive when a packing step fails part way.
class ArchiveGuard {
public:
    // Takes ownership of the handle; a null handle is allowed and is never closed.
    explicit ArchiveGuard(zipFile archive) : m_archive(archive) {}
    ~ArchiveGuard()
    {
        if (m_archive)
            zipClose(m_archive, nullptr);
    }
    ArchiveGuard(const ArchiveGuard&) = delete;
    ArchiveGuard& operator=(const ArchiveGuard&) = delete;

    zipFile get() const { return m_archive; }
    // Closes the archive and reports whether its directory was written.
    bool close()
    {
        // The member is cleared before closing, so the destructor does not close the same archive
        // a second time.
        zipFile archive = m_archive;
        m_archive = nullptr;
        return zipClose(archive, nullptr) == ZIP_OK;
    }

private:
    zipFile m_archive;
};

bool add_entry(zipFile archive, const std::string& name, const std::string& path)
{
    zip_fileinfo info;
    std::memset(&info, 0, sizeof info);
    // Method 0 stores the bytes uncompressed; the zeroed info gives the entry no date or
    // attributes.
    if (zipOpenNewFileInZip(archive, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                            0 /* stored */, 0) != ZIP_OK)
        return false;
    bool written = WriteInZipFile(archive, path.c_str()) == ZIP_OK;
    // The entry is closed even when writing failed, so the archive stays consistent for the
    // guard's final close.
    bool closed = zipCloseFileInZip(archive) == ZIP_OK;
    return written && closed;
}

} // namespace

int WriteInZipFile(zipFile archive, const char* path)
{
    vemo::UniqueFile in(std::fopen(path, "rb"));
    if (!in)
        return ZIP_ERRNO;
    char block[64 * 1024];
    for (;;) {
        size_t got = std::fread(block, 1, sizeof block, in.get());
        if (got > 0) {
            int result = zipWriteInFileInZip(archive, block, static_cast<unsigned>(got));
            if (result != ZIP_OK)
                return result;
        }
        // A short read means end of file or an error; ferror tells which, so a failed read is
        // never taken for a complete file.
        if (got < sizeof block)
            return std::ferror(in.get()) ? ZIP_ERRNO : ZIP_OK;
    }
}

void EnumDirFiles(const std::string& base, const std::string& relative,
                  std::vector<std::string>& list)
{
    if (base.empty() || relative.empty())
        return;
    std::string rel = relative;
    // Both parts are normalised: "Doc" becomes "Doc/" and "/Doc/" becomes "Doc/", so every listed
    // path is relative and joins to the root with one slash.
    if (rel.back() != '/')
        rel += '/';
    if (rel.front() == '/')
        rel.erase(0, 1);
    std::string root = base;
    if (root.back() != '/')
        root += '/';

    vemo::UniqueDir folder(::opendir((root + rel).c_str()));
    if (!folder)
        return;
    while (dirent* entry = ::readdir(folder.get())) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat st;
        // lstat does not follow links, so a symbolic link is neither a folder nor a regular file
        // and is skipped; entries that cannot be examined are skipped too.
        if (::lstat((root + rel + name).c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            EnumDirFiles(base, rel + name, list);
        else if (S_ISREG(st.st_mode))
            list.push_back(rel + name);
    }
}

int zip_compress(const char* source, const char* archive, bool dropTopDir)
{
    if (!source || !archive)
        return -1;
    std::string src = source;
    if (!src.empty() && src.back() == '/')
        src.pop_back();

    struct stat st;
    if (src.empty() || ::stat(src.c_str(), &st) != 0)
        return -1;
    // Special files yield success with no archive written.
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return 0;

    // Names and the paths their content is read from.
    std::vector<std::pair<std::string, std::string>> entries;
    if (S_ISREG(st.st_mode)) {
        entries.emplace_back(src, src);
    } else {
        size_t slash = src.rfind('/');
        // Splits "/home/u/Doc" into parent "/home/u" and name "Doc"; "Doc" gets parent "."; "/Doc"
        // leaves an empty parent, which is turned into "/".
        std::string parent = slash == std::string::npos ? "." : src.substr(0, slash);
        std::string name = slash == std::string::npos ? src : src.substr(slash + 1);
        if (parent.empty())
            parent = "/";
        std::vector<std::string> files;
        EnumDirFiles(parent, name, files);
        for (const std::string& file : files) {
            std::string entryName = file;
            if (dropTopDir) {
                // With dropTopDir, "Doc/sub/a.xml" becomes "sub/a.xml"; a name without a slash
                // stays whole.
                size_t first = entryName.find('/');
                entryName = first == std::string::npos ? entryName : entryName.substr(first + 1);
            }
            std::string path = parent.back() == '/' ? parent + file : parent + "/" + file;
            entries.emplace_back(entryName, path);
        }
    }

    // APPEND_STATUS_CREATE makes a new archive, replacing any file already at that path.
    ArchiveGuard zip(zipOpen(archive, APPEND_STATUS_CREATE));
    if (!zip.get())
        return -1;
    for (const auto& entry : entries) {
        // On the first failing entry the guard closes the partly written archive.
        if (!add_entry(zip.get(), entry.first, entry.second))
            return -1;
    }
    return zip.close() ? 0 : -1;
}

} // namespace zip
