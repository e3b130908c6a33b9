// How a recording in parallel cuts the show into stretches for its workers,
// and what it and the workers tell each other.
#include "segment_plan.h"
#include "worker_report.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using telvo::record::CycleFrames;
using telvo::record::DisplayFrameOfDrawn;
using telvo::record::HoldFrames;
using telvo::record::ParseWorkerReport;
using telvo::record::ParseWorkerSpec;
using telvo::record::PlanSegments;
using telvo::record::Span;
using telvo::record::WorkerReport;
using telvo::record::WorkerReporter;
using telvo::record::WorkerSpec;

constexpr std::int64_t kShowFrames = 21 * 625;

std::int64_t Length(const Span& s, std::int64_t drawn) { return (s.endDrawn < 0 ? drawn : s.endDrawn) - s.firstDrawn; }

// Every stretch starts where the one before ends, from the first drawn frame
// to the end of the show: joined, they are the whole show once.
void ExpectTheShowOnce(const std::vector<Span>& plan)
{
    ASSERT_FALSE(plan.empty());
    EXPECT_EQ(plan.front().firstDrawn, 0);
    EXPECT_EQ(plan.back().endDrawn, -1);
    for (std::size_t i = 0; i < plan.size(); ++i) {
        EXPECT_TRUE(plan[i].pictures) << i;
        EXPECT_FALSE(plan[i].sound) << i;
        if (i + 1 < plan.size()) {
            EXPECT_GT(plan[i].endDrawn, plan[i].firstDrawn) << i;
            EXPECT_EQ(plan[i + 1].firstDrawn, plan[i].endDrawn) << i;
        }
    }
}

TEST(SegmentPlan, TheWholeShowInMoreStretchesThanWorkersOfAboutEqualLength)
{
    for (int jobs : {2, 4, 8, 15, 16, 64}) {
        SCOPED_TRACE(jobs);
        std::vector<Span> plan = PlanSegments(kShowFrames, 0, 60, jobs);
        ExpectTheShowOnce(plan);
        EXPECT_GT(plan.size(), std::size_t(jobs)) << "workers would wait at the end with nothing to do";
        std::int64_t shortest = kShowFrames, longest = 0;
        for (const Span& s : plan) {
            shortest = std::min(shortest, Length(s, kShowFrames));
            longest = std::max(longest, Length(s, kShowFrames));
        }
        EXPECT_GE(shortest, 120) << "a stretch too short to be worth a worker";
        // A cut moves to a cycle's start by a quarter of a stretch at most.
        EXPECT_LE(longest, 3 * shortest);
    }
}

TEST(SegmentPlan, ACutNearTheStartOfACycleIsMovedThere)
{
    // The start of a cycle: a new picture with its hold behind it.
    for (int jobs : {4, 8, 15}) {
        SCOPED_TRACE(jobs);
        std::vector<Span> plan = PlanSegments(kShowFrames, 0, 60, jobs);
        std::int64_t quarter = kShowFrames / std::int64_t(plan.size()) / 4;
        int onCycles = 0;
        for (std::size_t i = 1; i < plan.size(); ++i) {
            std::int64_t cut = plan[i].firstDrawn;
            std::int64_t cycleStart = (cut + CycleFrames() / 2) / CycleFrames() * CycleFrames();
            if (std::llabs(cycleStart - cut) < quarter) {
                EXPECT_EQ(cut, cycleStart);
                ++onCycles;
            }
        }
        EXPECT_GT(onCycles, 0);
    }
}

TEST(SegmentPlan, AShortRecordingIsOneStretchOrAFew)
{
    struct Case {
        std::int64_t frameLimit;
        int jobs;
        std::size_t stretches;
    } cases[] = {
        {0, 1, 3},        // the whole show: a worker still gets three
        {60, 15, 1},      // a preview of a second
        {239, 15, 1},     // under two of the shortest stretches
        {240, 15, 2},     // two
        {1000, 15, 5},    // the first cycle, the rest of the limit in its hold
        {1000, 2, 5},     //
        {1000, 1, 3},     //
        {100000, 4, 12},  // past the show: all of it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frameLimit << " frames, " << c.jobs << " jobs");
        std::vector<Span> plan = PlanSegments(kShowFrames, c.frameLimit, 60, c.jobs);
        ExpectTheShowOnce(plan);
        EXPECT_EQ(plan.size(), c.stretches);
    }
}

TEST(SegmentPlan, WithAFrameLimitEveryStretchStartsBeforeIt)
{
    for (std::int64_t limit : {700, 1100, 1500, 2080, 5000}) {
        for (int fps : {30, 60}) {
            SCOPED_TRACE(testing::Message() << limit << " frames at " << fps << " fps");
            std::vector<Span> plan = PlanSegments(kShowFrames, limit, fps, 4);
            ExpectTheShowOnce(plan);
            EXPECT_GT(plan.size(), 1u);
            EXPECT_LT(DisplayFrameOfDrawn(plan.back().firstDrawn, fps), limit);
        }
    }
}

TEST(SegmentPlan, DrawnFramesFallAfterTheHoldsBeforeThem)
{
    struct Case {
        std::int64_t drawn;
        int fps;
        std::int64_t display;
    } cases[] = {
        {0, 60, 0},
        {624, 60, 624},          // the first cycle's last
        {625, 60, 625},          // the second's first, which the hold shows
        {626, 60, 626 + 420},    // after the hold
        {1250, 60, 1250 + 420},  // the third's first
        {1251, 60, 1251 + 840},
        {626, 30, 626 + 210},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DisplayFrameOfDrawn(c.drawn, c.fps), c.display) << c.drawn << " at " << c.fps << " fps";
    EXPECT_EQ(HoldFrames(60), 420);
}

TEST(WorkerSpec, ReadsWhatItWritesAndNothingElse)
{
    for (const Span& s : {Span{0, 120, true, false}, Span{625, -1, true, false}, Span{0, -1, false, true}}) {
        Span read;
        int threads = -1;
        ASSERT_TRUE(ParseWorkerSpec(WorkerSpec(s, 3), &read, &threads)) << WorkerSpec(s, 3);
        EXPECT_EQ(read.firstDrawn, s.firstDrawn);
        EXPECT_EQ(read.endDrawn, s.endDrawn);
        EXPECT_EQ(read.pictures, s.pictures);
        EXPECT_EQ(read.sound, s.sound);
        EXPECT_EQ(threads, s.pictures ? 3 : 0);
    }
    for (const char* bad :
         {"", "sounds", "pictures", "pictures:1:2", "pictures:10:5:1", "pictures:5:5:1", "pictures:-1:5:1",
          "pictures:0:-2:1", "pictures:0:5:-1", "pictures:0:5:1x", "pictures:0:5:1:2", " pictures:0:5:1"}) {
        Span read;
        int threads = 0;
        EXPECT_FALSE(ParseWorkerSpec(bad, &read, &threads)) << '"' << bad << '"';
    }
}

TEST(WorkerReport, ReadsTheLinesAWorkerWrites)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    {
        WorkerReporter reporter(fds[1]);
        reporter.Progress(5);
        reporter.Progress(6);  // too soon after the last: not written
        WorkerReport::Done done{625, 1900, 312, 1.5, 0.25, 0.125, 2.5, 3.75, 2, 187846, "off screen"};
        reporter.Done(done);
    }
    close(fds[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(n));
    close(fds[0]);

    std::vector<std::string> lines;
    for (std::size_t at; (at = text.find('\n')) != std::string::npos; text.erase(0, at + 1))
        lines.push_back(text.substr(0, at));
    ASSERT_EQ(lines.size(), 2u) << text;
    WorkerReport r;
    ASSERT_TRUE(ParseWorkerReport(lines[0], &r)) << lines[0];
    EXPECT_EQ(r.kind, WorkerReport::kProgress);
    EXPECT_EQ(r.progress, 5);
    ASSERT_TRUE(ParseWorkerReport(lines[1], &r)) << lines[1];
    EXPECT_EQ(r.kind, WorkerReport::kDone);
    EXPECT_EQ(r.done.firstFrame, 625);
    EXPECT_EQ(r.done.endFrame, 1900);
    EXPECT_EQ(r.done.drawn, 312);
    EXPECT_DOUBLE_EQ(r.done.rendering, 1.5);
    EXPECT_DOUBLE_EQ(r.done.encoding, 3.75);
    EXPECT_EQ(r.done.pictureDelay, 2);
    EXPECT_EQ(r.done.soundEnd, 187846);
    EXPECT_EQ(r.done.videoDriver, "off_screen") << "one word";
}

TEST(WorkerReport, RefusesWhatNoWorkerWrites)
{
    for (const char* bad : {"", "progress", "progress x", "progress 5 6", "done 1 2 3", "done 5 4 0 0 0 0 0 0 0 0 x",
                            "done 1 2 3 0 0 0 0 0 0 0", "done 1 2 3 0 0 0 0 0 -2 0 x", "hello"}) {
        WorkerReport r;
        EXPECT_FALSE(ParseWorkerReport(bad, &r)) << '"' << bad << '"';
    }
}

}  // namespace
