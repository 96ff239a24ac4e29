/*
 * Supplies the defaults that derived classes inherit. Dump, IsKindOf and IsSerializable all ask
 * the virtual GetRuntimeClass, so overriding that one method changes what they report.
 */
#include "registry/Object.h"

const CRuntimeClass CObject::classInfo("CObject", static_cast<int>(sizeof(CObject)), CRuntimeClass::kNoSchema, nullptr,
                                       nullptr);

const CRuntimeClass* CObject::GetRuntimeClass() const
{
    return &CObject::classInfo;
}

CObject::~CObject() = default;

void CObject::Serialize(CArchive&) {}

void CObject::AssertValid() const {}

void CObject::Dump(std::wstring& out) const
{
    // Widening byte by byte is right for ASCII class names.
    for (const char* p = GetRuntimeClass()->m_lpszClassName; *p; ++p) out.push_back(static_cast<wchar_t>(*p));
    out.push_back(L'\n');
}

bool CObject::IsKindOf(const CRuntimeClass* c) const
{
    return GetRuntimeClass()->IsDerivedFrom(c);
}

bool CObject::IsSerializable() const
{
    return GetRuntimeClass()->IsSerializable();
}
