#pragma once
// CWriteRun: a run of planned writes (PlanSettingWrites) queued in one go, and the
// acknowledgements that answer them. The link has one request in flight at a time and sends
// the next only once the reply to the one before has come, so the k-th RSP_WRITE_ACK after the
// run was queued answers its k-th write. When the link ends part way, the write after the
// acknowledged ones was on the line (or about to be): whether the controller took it is not
// known. The writes after it were never sent. Used by the console companion's set and restore
// and by the window's load of a settings file. No windows here.
#include "backup/SettingChange.h"

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

class CWriteRun {
public:
    explicit CWriteRun(std::vector<SettingWrite> writes) : m_writes(std::move(writes)) {}

    const std::vector<SettingWrite>& Writes() const { return m_writes; }

    // Queues the writes in order with issue (IssueSettingWrite unless a test gives another),
    // stopping at the first that cannot be queued (no port open). True when all were queued.
    bool Issue(const std::function<int(const SettingWrite&)>& issue = nullptr);

    // An RSP_WRITE_ACK came: the queued write it answers, or null when every queued write was
    // answered already (the acknowledgement is not this run's).
    const SettingWrite* Acknowledge();

    size_t WritesQueued() const { return m_nQueued; }
    size_t WritesAcknowledged() const { return m_nAcknowledged; }
    bool Complete() const { return m_nAcknowledged == m_writes.size(); }

    // The run counted in settings (the network write carries up to four), as it stands: if the
    // link ends now, `unknown` are those of the write that may or may not have been taken.
    struct Tally {
        size_t acknowledged = 0;
        size_t unknown = 0;
        size_t notSent = 0;
        size_t total = 0;
    };
    Tally SettingsTally() const;

private:
    std::vector<SettingWrite> m_writes;
    size_t m_nQueued = 0;
    size_t m_nAcknowledged = 0;
};
