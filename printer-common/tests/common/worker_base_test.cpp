// Sleeping in slices that watch the quit flag, with the sleep recorded
// instead of waited.
#include "UtilThreadBase.h"

#include <QMutex>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Overrides Sleep to record each slice instead of waiting; quitAfter lets a test set bQuit during
// a wait, as if a quit request arrived at that moment.
class RecordingWorker : public UtilThreadBase {
public:
    // Counts the passes of a loop that waits 500 ms after each.
    void Start(int& passes)
    {
        // RunLoopOnce repeats the pass until it returns true; each pass waits one 500 ms slice, so
        // with quitAfter 3 the third slice sets bQuit and the loop ends after three passes.
        RunLoopOnce([&] {
            ++passes;
            return WaitForSleep(500);
        });
    }

    std::vector<int> sleeps;
    int quitAfter = -1;  // set bQuit after this many sleeps

protected:
    void Sleep(int ms) override
    {
        sleeps.push_back(ms);
        // The >= keeps the flag set on every slice after the Nth as well.
        if (quitAfter >= 0 && int(sleeps.size()) >= quitAfter)
            bQuit = true;
    }
};

// A worker whose cycle counts its passes and waits 500 ms; the slots of the
// base run it.
class CyclingWorker : public RecordingWorker {
public:
    int passes = 0;
    using UtilThreadBase::ListChanged;

protected:
    // The cycle that the base's SlotTaskStart repeats until the quit flag ends it.
    bool RunCycle() override
    {
        ++passes;
        return WaitForSleep(500);
    }
};

// Builds a list entry that sets only the three fields ListChanged compares.
stPrinterInfo queue(const char* name, const char* port, const char* uri)
{
    stPrinterInfo info;
    info.strName = name;
    info.strPort = port;
    info.strURI = uri;
    return info;
}

} // namespace

TEST(WorkerBase, SleepsInSlices)
{
    struct Case {
        int ms;
        std::vector<int> slices;
    } cases[] = {
        {100, {100}},
        {500, {500}},
        {1500, {500, 500, 500}},
        {1700, {500, 500, 500, 200}},
        {0, {}},
    };
    // WaitForSleep cuts the time into 500 ms slices with the remainder last (1700 gives 500, 500,
    // 500, 200; 0 gives none) and returns false when no quit was asked for.
    for (const Case& c : cases) {
        RecordingWorker worker;
        EXPECT_FALSE(worker.WaitForSleep(c.ms)) << c.ms;
        EXPECT_EQ(worker.sleeps, c.slices) << c.ms;
    }
}

TEST(WorkerBase, QuitFlagEndsTheWait)
{
    // With the flag already set, the wait returns true before its first slice; with the flag set
    // on the second slice, it stops after two slices out of the ten that 5000 ms would take.
    RecordingWorker already;
    already.bQuit = true;
    EXPECT_TRUE(already.WaitForSleep(5000));
    EXPECT_TRUE(already.sleeps.empty());

    RecordingWorker midway;
    midway.quitAfter = 2;
    EXPECT_TRUE(midway.WaitForSleep(5000));
    EXPECT_EQ(midway.sleeps, std::vector<int>({500, 500}));

    EXPECT_FALSE(RecordingWorker().bStarted);
}

TEST(WorkerBase, TheLoopIsEnteredOnceAndEndsWithTheQuitFlag)
{
    RecordingWorker worker;
    worker.quitAfter = 3;
    int passes = 0;
    worker.Start(passes);
    EXPECT_TRUE(worker.bStarted);
    EXPECT_EQ(passes, 3);

    // A second start returns at once, even with the flag cleared.
    worker.bQuit = false;
    worker.Start(passes);
    EXPECT_EQ(passes, 3);
    EXPECT_EQ(worker.sleeps.size(), 3u);
}

TEST(WorkerBase, TaskSlotRunsTheCycleUntilTheQuitFlag)
{
    CyclingWorker worker;
    worker.quitAfter = 2;
    // Two cycles run, until bQuit is set; a second call runs none, even with the flag cleared.
    worker.SlotTaskStart();
    EXPECT_EQ(worker.passes, 2);
    worker.bQuit = false;
    worker.SlotTaskStart();
    EXPECT_EQ(worker.passes, 2);

    CyclingWorker quitting;
    // Even with the flag set beforehand, SlotTaskStart runs one pass, whose wait then sees the
    // flag and ends the loop.
    quitting.SlotThreadQuit();
    EXPECT_TRUE(quitting.bQuit);
    quitting.SlotTaskStart();
    EXPECT_EQ(quitting.passes, 1);
}

TEST(WorkerBase, ListChangedComparesNamePortAndOnRequestUri)
{
    QList<stPrinterManager> table;
    stPrinterManager row;
    row.stInfo = queue("P1", "10.0.0.5", "socket://10.0.0.5:9100");
    table.append(row);
    QMutex mutex;
    CyclingWorker worker;
    // The worker compares lists against this shared table, which is guarded by the mutex.
    worker.Init(&table, &mutex);

    // A different name, port or number of entries counts as a change; a different URI counts only
    // when the second argument is true.
    struct Case {
        QList<stPrinterInfo> list;
        bool changedWithUri;
        bool changedWithoutUri;
    } cases[] = {
        {{queue("P1", "10.0.0.5", "socket://10.0.0.5:9100")}, false, false},
        {{queue("P1", "10.0.0.5", "socket://10.0.0.5:9101")}, true, false},
        {{queue("P1", "10.0.0.6", "socket://10.0.0.5:9100")}, true, true},
        {{queue("P2", "10.0.0.5", "socket://10.0.0.5:9100")}, true, true},
        {{}, true, true},
        {{queue("P1", "10.0.0.5", "socket://10.0.0.5:9100"), queue("P2", "", "")}, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(worker.ListChanged(c.list, true), c.changedWithUri) << c.list.size();
        EXPECT_EQ(worker.ListChanged(c.list, false), c.changedWithoutUri) << c.list.size();
    }
}
