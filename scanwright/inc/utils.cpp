/*
 * Implements the helper file-system calls with POSIX and C stdio. list_folder walks a DIR stream
 * depth first with lstat, so a symbolic link is listed but never entered. delete_directory reuses
 * that list in reverse to remove children before their parents. Written files go through
 * close_written, so a write counts only when both the flush and the close succeed. Making a folder
 * is idempotent: a folder that already exists, or that another process makes at the same moment,
 * counts as made.
 */
#include "utils.h"

#include "UniqueHandles.h"

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <libgen.h>
#include <sys/stat.h>
#include <unistd.h>

namespace helper {

namespace {

bool is_directory(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool path_exists_no_follow(const char* path)
{
    struct stat st;
    return ::lstat(path, &st) == 0;
}

// Makes one folder; a folder that is already there counts as made.
bool make_folder(const std::string& folder)
{
    if (is_directory(folder))
        return true;
    if (::mkdir(folder.c_str(), 0777) == 0)
        return true;
    // mkdir can lose a race with another process making the same folder; EEXIST then counts as
    // success only if what now exists is a folder, so a plain file at that name gives false.
    return errno == EEXIST && is_directory(folder);
}

// Opens a folder for listing without following a symbolic link in its last
// component.
vemo::UniqueDir open_folder_no_follow(const std::string& path)
{
    // O_NOFOLLOW makes the open fail when the last component is a symbolic link, so recursion
    // never leaves the tree; O_DIRECTORY refuses anything that is not a folder.
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    DIR* d = ::fdopendir(fd);
    // On success the DIR owns the descriptor; only on failure is it closed here.
    if (!d)
        ::close(fd);
    return vemo::UniqueDir(d);
}

void list_folder(DIR* folder, const std::string& dir, std::vector<std::string>& out,
                 bool recursive)
{
    while (dirent* entry = ::readdir(folder)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        std::string path = dir + "/" + name;
        struct stat st;
        // lstat reports a link as a link, so S_ISDIR below is false for a link to a folder and it
        // is not descended into; an entry that vanished since readdir is skipped.
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        // A folder is pushed before its contents, which delete_directory relies on when it walks
        // the list backwards.
        out.push_back(path);
        if (recursive && S_ISDIR(st.st_mode)) {
            vemo::UniqueDir sub = open_folder_no_follow(path);
            if (sub)
                list_folder(sub.get(), path, out, true);
        }
    }
}

// Closes a written file; true only when every buffered byte reached it.
bool close_written(vemo::UniqueFile& file)
{
    // Released first so the owning handle does not close the stream a second time; fclose below
    // runs even when the flush failed, so the stream is always freed.
    FILE* f = file.release();
    bool flushed = std::fflush(f) == 0 && !std::ferror(f);
    return std::fclose(f) == 0 && flushed;
}

std::string last_component(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? std::string(slash + 1) : std::string(path);
}

} // namespace

std::string combine_path_file(const char* dir, const char* file)
{
    assert(dir != nullptr);
    std::string result(dir);
    if (!file)
        return result;
    // Example: dir "/tmp" and file "  /a.jpg" give "/tmp/a.jpg"; dir "" and file "a.jpg" give
    // "a.jpg".
    if (!result.empty() && result.back() != '/')
        result += '/';
    while (*file == ' ' || *file == '\t')
        ++file;
    if (*file == '/')
        ++file;
    result += file;
    return result;
}

std::string get_file_directory(const char* path)
{
    assert(path != nullptr);
    // dirname may write into its argument, so it works on a copy that includes the terminator.
    // Example: "/a/b/c.jpg" gives "/a/b", and "c.jpg" gives ".".
    std::vector<char> copy(path, path + std::strlen(path) + 1);
    return std::string(::dirname(copy.data()));
}

bool create_directory(const char* path)
{
    assert(path != nullptr);
    const std::string whole(path);
    bool ok = true;
    // Searching from index 1 skips a leading root slash: for "/a/b/c" this makes "/a" and "/a/b",
    // and the whole path is made after the loop. A failing parent does not stop the loop.
    for (size_t slash = whole.find('/', 1); slash != std::string::npos;
         slash = whole.find('/', slash + 1)) {
        if (!make_folder(whole.substr(0, slash))) {
            std::printf("%s created failed!/n", path);
            ok = false;
        }
    }
    // A path with no slash at all, such as "scans", is refused; the loop did nothing for it.
    if (whole.find('/') == std::string::npos) {
        std::fputs("dir is not directory!/n", stdout);
        return false;
    }
    if (!make_folder(whole)) {
        std::printf("%s created failed!/n", path);
        ok = false;
    }
    return ok;
}

bool create_file_directory(const char* file)
{
    assert(file != nullptr);
    return create_directory(get_file_directory(file).c_str());
}

bool enum_directory(const char* dir, std::vector<std::string>& out, bool recursive)
{
    assert(dir != nullptr);
    vemo::UniqueDir folder(::opendir(dir));
    if (!folder)
        return false;
    list_folder(folder.get(), dir, out, recursive);
    return true;
}

bool copy_file(const char* src, const char* dest, bool removeFirst)
{
    assert(src != nullptr && dest != nullptr);
    vemo::UniqueFile in(std::fopen(src, "rb"));
    if (!in)
        return false;
    struct stat source;
    if (::fstat(::fileno(in.get()), &source) != 0 || S_ISDIR(source.st_mode))
        return false;

    create_file_directory(dest);
    std::string target = dest;
    // When dest is an existing folder the copy goes inside it under the source's last component:
    // src "/x/p.png" and dest "/out" give "/out/p.png".
    if (is_directory(target))
        target = combine_path_file(dest, last_component(src).c_str());

    // Opening the source itself for writing would truncate it.
    struct stat existing;
    if (::stat(target.c_str(), &existing) == 0 && existing.st_dev == source.st_dev &&
        existing.st_ino == source.st_ino)
        return false;

    // Removing what is at the target, a link included, makes fopen create a new file in its place
    // instead of writing through the link.
    if (removeFirst && path_exists_no_follow(target.c_str()))
        std::remove(target.c_str());

    vemo::UniqueFile out(std::fopen(target.c_str(), "wb+"));
    if (!out)
        return false;
    char block[8192];
    for (;;) {
        size_t got = std::fread(block, 1, sizeof block, in.get());
        if (got > 0 && std::fwrite(block, 1, got, out.get()) != got)
            return false;
        // A short read means end of file or an error, and ferror tells them apart. A full block
        // always loops again, so a file of exactly 8192 bytes ends on the next read, which returns
        // zero.
        if (got < sizeof block) {
            if (std::ferror(in.get()))
                return false;
            break;
        }
    }
    return close_written(out);
}

bool write_buffer_to_file(const char* file, const unsigned char* buff, unsigned int size)
{
    assert(file != nullptr && buff != nullptr && size != 0);
    if (path_exists_no_follow(file))
        std::remove(file);
    vemo::UniqueFile out(std::fopen(file, "wb+"));
    if (!out)
        return false;
    if (size > 0 && std::fwrite(buff, 1, size, out.get()) != size)
        return false;
    return close_written(out);
}

bool delete_file(const char* file)
{
    assert(file != nullptr);
    // A path that does not exist, not even as a dangling link, counts as deleted.
    if (!path_exists_no_follow(file))
        return true;
    return std::remove(file) == 0;
}

bool delete_directory(const char* dir)
{
    assert(dir != nullptr);
    struct stat st;
    if (::lstat(dir, &st) != 0)
        return false;
    // A link (or a plain file) is removed itself, never what it points to.
    if (!S_ISDIR(st.st_mode))
        return std::remove(dir) == 0;

    std::vector<std::string> paths;
    vemo::UniqueDir folder = open_folder_no_follow(dir);
    if (folder) {
        // A folder that cannot be opened leaves the list empty; rmdir below then succeeds only if
        // it is already empty.
        list_folder(folder.get(), dir, paths, true);
        folder.reset();
    }
    bool ok = true;
    // Reverse order removes every entry before the folder that holds it, because list_folder lists
    // a folder ahead of its contents; std::remove deletes a file or an empty folder. One failure
    // does not stop the rest.
    for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
        if (std::remove(it->c_str()) != 0)
            ok = false;
    }
    return ::rmdir(dir) == 0 && ok;
}

} // namespace helper
