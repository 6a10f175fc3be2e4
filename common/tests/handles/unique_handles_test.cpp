/*
 * Tests the owning handles by checking the resource itself rather than the wrapper. A descriptor
 * counts as open while fcntl F_GETFD succeeds, and a range as mapped while msync succeeds. Frees
 * by a library function are counted by countFree. Each test moves ownership, assigns over a held
 * resource or releases it, and checks that the resource is freed once, when its last owner ends.
 */
#include "UniqueHandles.h"

#include "testkit.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace {

bool isOpen(int fd)
{
    // F_GETFD fails with EBADF on a descriptor that is not open.
    return ::fcntl(fd, F_GETFD) != -1;
}

bool isMapped(void* address, size_t size)
{
    // msync fails on a range that is no longer mapped.
    return ::msync(address, size, MS_ASYNC) == 0;
}

int openNull()
{
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

// Reset by the test that uses it before counting.
int freedCount = 0;
void countFree(int* pointer)
{
    ++freedCount;
    delete pointer;
}

} // namespace

TEST(UniqueFd, ClosesOnceWhereverOwnershipEnds)
{
    const int first = openNull();
    ASSERT_GE(first, 0);
    {
        vemo::UniqueFd fd(first);
        EXPECT_TRUE(fd.valid());
        vemo::UniqueFd moved(std::move(fd));
        EXPECT_FALSE(fd.valid());
        EXPECT_EQ(moved.get(), first);
        EXPECT_TRUE(isOpen(first));
    }
    // Only `moved` held the descriptor at scope end, since `fd` was emptied by the move.
    EXPECT_FALSE(isOpen(first));

    // Assigning over a held descriptor closes it; release gives one up.
    vemo::UniqueFd kept(openNull());
    const int old = kept.get();
    vemo::UniqueFd other(openNull());
    const int taken = other.get();
    kept = std::move(other);
    EXPECT_FALSE(isOpen(old));
    // release hands the descriptor back unclosed, so the test closes it itself.
    EXPECT_EQ(kept.release(), taken);
    EXPECT_FALSE(kept);
    EXPECT_TRUE(isOpen(taken));
    ::close(taken);

    // An empty handle closes nothing and its close succeeds.
    vemo::UniqueFd empty;
    EXPECT_TRUE(empty.close());
}

TEST(UniqueFd, ResetKeepsErrnoAndCloseReportsTheResult)
{
    vemo::UniqueFd fd(openNull());
    // The close inside reset must not overwrite this errno.
    errno = ENOENT;
    fd.reset(openNull());
    EXPECT_EQ(errno, ENOENT);
    const int held = fd.get();
    EXPECT_TRUE(fd.close());
    EXPECT_FALSE(fd.valid());
    EXPECT_FALSE(isOpen(held));

    // A descriptor that is not open fails to close.
    vemo::UniqueFd stale(held);
    // held was already closed above, so close() fails with EBADF and returns false. release() then
    // leaves nothing for the destructor to close.
    EXPECT_FALSE(stale.close());
}

TEST(UniqueStreams, FileAndFolderCloseTheirDescriptors)
{
    testkit::TempDir dir;
    int fileFd = -1;
    int dirFd = -1;
    {
        vemo::UniqueFile file(std::fopen(dir.file("a").c_str(), "w"));
        ASSERT_TRUE(file);
        fileFd = ::fileno(file.get());
        vemo::UniqueDir folder(::opendir(dir.path().c_str()));
        ASSERT_TRUE(folder);
        dirFd = ::dirfd(folder.get());
        EXPECT_TRUE(isOpen(fileFd));
        EXPECT_TRUE(isOpen(dirFd));
    }
    EXPECT_FALSE(isOpen(fileFd));
    EXPECT_FALSE(isOpen(dirFd));
}

TEST(UniqueMapping, UnmapsOnceWhereverOwnershipEnds)
{
    // Two pages, so that the mapping spans more than one page.
    const size_t size = 2 * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    auto map = [&] {
        void* address = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(address, MAP_FAILED);
        return address;
    };
    void* first = map();
    {
        vemo::UniqueMapping mapping(first, size);
        vemo::UniqueMapping moved(std::move(mapping));
        EXPECT_FALSE(mapping);
        EXPECT_EQ(moved.get(), first);
        EXPECT_EQ(moved.size(), size);
        EXPECT_TRUE(isMapped(first, size));
    }
    EXPECT_FALSE(isMapped(first, size));

    void* second = map();
    void* third = map();
    vemo::UniqueMapping kept(second, size);
    // The move assignment from the temporary unmaps second before taking third.
    kept = vemo::UniqueMapping(third, size);
    EXPECT_FALSE(isMapped(second, size));
    EXPECT_EQ(kept.release(), third);
    EXPECT_TRUE(isMapped(third, size));
    ::munmap(third, size);
}

TEST(UniquePtr, FreesWithTheGivenFunction)
{
    freedCount = 0;
    {
        vemo::UniquePtr<int, countFree> held(new int(1));
        // An empty pointer never calls its deleter, so only one free is counted.
        vemo::UniquePtr<int, countFree> empty;
    }
    EXPECT_EQ(freedCount, 1);
}
