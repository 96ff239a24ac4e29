/*
 * Stores the texts behind their count and reads them back in the same order.
 */
#include "registry/StringArray.h"

#include "registry/Archive.h"

IMPLEMENT_SERIAL(CStringArray, CObject, 1)

void CStringArray::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteCount(m_items.size());
        for (const std::wstring& s : m_items) ar.WriteString(s);
    } else {
        m_items.clear();
        const uint32_t n = ar.ReadCount();
        ar.CheckCount(n, 2); // each text has at least its 2-byte length
        // Reserving only after CheckCount keeps a corrupt count from asking for the memory first.
        m_items.reserve(n);
        for (uint32_t i = 0; i < n; ++i) m_items.push_back(ar.ReadString());
    }
}
