// A run of planned writes and their acknowledgements: each acknowledgement answers the oldest
// queued write, and a run that ends part way counts its settings as acknowledged, unknown (the
// write on the line) and not sent.
#include "backup/WriteRun.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

SettingChange Change(SettingKind kind, int value)
{
    SettingChange c;
    c.kind = kind;
    c.value = value;
    return c;
}

// Four writes of five settings: system id, push time, the network area (IP address and
// gateway), the channel switch lock.
std::vector<SettingWrite> Writes()
{
    return PlanSettingWrites({Change(SettingKind::SystemId, 5), Change(SettingKind::PushTime, 3),
                              Change(SettingKind::IpAddress, 0), Change(SettingKind::Gateway, 0),
                              Change(SettingKind::SwitchLock, 1)});
}

// An issuer that queues the first `room` writes and then finds the port closed.
std::function<int(const SettingWrite&)> QueueFirst(size_t room)
{
    return [room, queued = size_t(0)](const SettingWrite&) mutable { return queued++ < room ? 1 : 0; };
}

} // namespace

TEST(WriteRun, AcknowledgementsAnswerTheQueuedWritesInOrder)
{
    CWriteRun run(Writes());
    ASSERT_EQ(run.Writes().size(), 4u);
    EXPECT_EQ(run.Acknowledge(), nullptr) << "nothing queued yet";
    ASSERT_TRUE(run.Issue(QueueFirst(4)));
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FALSE(run.Complete());
        EXPECT_EQ(run.Acknowledge(), &run.Writes()[i]);
    }
    EXPECT_TRUE(run.Complete());
    // A further acknowledgement answers something else.
    EXPECT_EQ(run.Acknowledge(), nullptr);
    EXPECT_EQ(run.WritesAcknowledged(), 4u);
}

TEST(WriteRun, EndedPartWayCountsSettingsAcknowledgedUnknownAndNotSent)
{
    const struct {
        const char* name;
        size_t queued; // writes the port took before it closed
        size_t acknowledged;
        size_t settingsAcknowledged, unknown, notSent;
    } cases[] = {
        {"nothing could be queued", 0, 0, 0, 0, 5},
        {"all queued, none answered", 4, 0, 0, 1, 4},
        {"the network write on the line", 4, 2, 2, 2, 1},
        {"the last write on the line", 4, 3, 4, 1, 0},
        {"all answered", 4, 4, 5, 0, 0},
        {"port closed after two, both answered", 2, 2, 2, 0, 3},
        {"port closed after two, one answered", 2, 1, 1, 1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CWriteRun run(Writes());
        EXPECT_EQ(run.Issue(QueueFirst(c.queued)), c.queued == 4);
        EXPECT_EQ(run.WritesQueued(), c.queued);
        for (size_t i = 0; i < c.acknowledged; ++i) ASSERT_NE(run.Acknowledge(), nullptr);
        const CWriteRun::Tally t = run.SettingsTally();
        EXPECT_EQ(t.acknowledged, c.settingsAcknowledged);
        EXPECT_EQ(t.unknown, c.unknown);
        EXPECT_EQ(t.notSent, c.notSent);
        EXPECT_EQ(t.total, 5u);
    }
}

TEST(WriteRun, WithoutAPortNothingIsQueued)
{
    // The shared write of the settings page: no port is open in this test.
    CWriteRun run(Writes());
    EXPECT_FALSE(run.Issue());
    EXPECT_EQ(run.WritesQueued(), 0u);
    EXPECT_EQ(run.SettingsTally().notSent, 5u);
}
