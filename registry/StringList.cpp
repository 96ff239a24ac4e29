/*
 * Stores the texts from head to tail behind their count; loading replaces the old content and
 * appends at the tail, which keeps that order.
 */
#include "registry/StringList.h"

#include "registry/Archive.h"

IMPLEMENT_SERIAL(CStringList, CObject, 1)

void CStringList::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteCount(m_items.size());
        for (const std::wstring& s : m_items) ar.WriteString(s);
    } else {
        m_items.clear();
        const uint32_t n = ar.ReadCount();
        ar.CheckCount(n, 2);
        for (uint32_t i = 0; i < n; ++i) m_items.push_back(ar.ReadString());
    }
}
