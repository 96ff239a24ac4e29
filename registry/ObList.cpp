/*
 * Stores a list as a count and its objects, and loads by replacing the elements held before.
 */
#include "registry/ObList.h"

#include "registry/Archive.h"

IMPLEMENT_SERIAL(CObList, CObject, 1)

void CObList::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteCount(m_items.size());
        for (const std::unique_ptr<CObject>& o : m_items) ar.WriteObject(o.get());
    } else {
        m_items.clear();
        const uint32_t n = ar.ReadCount();
        ar.CheckCount(n, 2); // each element has at least its 2-byte class tag
        // Elements are added one by one, so a read that raises leaves those already loaded in the
        // list.
        for (uint32_t i = 0; i < n; ++i) m_items.push_back(ar.ReadObject(&CObject::classInfo));
    }
}
