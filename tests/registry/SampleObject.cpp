/*
 * Saves and loads a test object; both branches of Serialize must keep the same order: name,
 * number, then children.
 */
#include "tests/registry/SampleObject.h"

#include "registry/Archive.h"

IMPLEMENT_SERIAL(CSampleObject, CObject, 3)
IMPLEMENT_DYNCREATE(CUnstorableObject, CObject)

void CSampleObject::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteString(m_strName);
        ar << m_nNumber;
    } else {
        m_strName = ar.ReadString();
        ar >> m_nNumber;
    }
    m_children.Serialize(ar);
}
