#include "backup/WriteRun.h"
#include "backup/IssueSettingWrite.h"

bool CWriteRun::Issue(const std::function<int(const SettingWrite&)>& issue)
{
    for (size_t i = m_nQueued; i < m_writes.size(); ++i) {
        if ((issue ? issue(m_writes[i]) : IssueSettingWrite(m_writes[i])) != 1) return false;
        ++m_nQueued;
    }
    return true;
}

const SettingWrite* CWriteRun::Acknowledge()
{
    if (m_nAcknowledged >= m_nQueued) return nullptr;
    return &m_writes[m_nAcknowledged++];
}

CWriteRun::Tally CWriteRun::SettingsTally() const
{
    Tally tally;
    for (size_t i = 0; i < m_writes.size(); ++i) {
        const size_t settings = m_writes[i].changes.size();
        tally.total += settings;
        if (i < m_nAcknowledged)
            tally.acknowledged += settings;
        else if (i == m_nAcknowledged && i < m_nQueued)
            tally.unknown += settings;
        else
            tally.notSent += settings;
    }
    return tally;
}
