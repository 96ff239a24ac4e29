/*
 * Links each class record into one singly linked list as it is constructed, then answers
 * base-class tests, name lookups and object creation from those records. A name goes through
 * FromName to its record, whose create function makes the object; wide names are narrowed first
 * and then take the same path. Nothing here unlinks a record, so each must outlive the last
 * lookup.
 */
#include "registry/RuntimeClass.h"

#include "registry/Object.h"

#include <cstring>
#include <string>

// The list head lives in a function so that records constructed during static
// initialisation of any translation unit find it ready.
const CRuntimeClass*& CRuntimeClass::ListHead()
{
    static const CRuntimeClass* head = nullptr;
    return head;
}

CRuntimeClass::CRuntimeClass(const char* className, int objectSize, unsigned schema, CreateFunc create,
                             const CRuntimeClass* baseClass)
    : m_lpszClassName(className),
      m_nObjectSize(objectSize),
      m_wSchema(schema),
      m_pfnCreateObject(create),
      m_pBaseClass(baseClass)
{
    // The old head must be saved before this record replaces it, or the rest of the list is lost.
    // New records go in front, so of two with the same name the one constructed last is found.
    m_pNextClass = ListHead();
    ListHead() = this;
}

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const
{
    // The walk starts at this record, so a class counts as derived from itself; a null base gives
    // false.
    for (const CRuntimeClass* c = this; c != nullptr; c = c->m_pBaseClass) {
        if (c == base) return true;
    }
    return false;
}

std::unique_ptr<CObject> CRuntimeClass::CreateObject() const
{
    if (!m_pfnCreateObject) return nullptr;
    return std::unique_ptr<CObject>(m_pfnCreateObject());
}

const CRuntimeClass* CRuntimeClass::FromName(const char* className)
{
    if (!className) return nullptr;
    for (const CRuntimeClass* c = ListHead(); c != nullptr; c = c->m_pNextClass) {
        if (std::strcmp(c->m_lpszClassName, className) == 0) return c;
    }
    return nullptr;
}

const CRuntimeClass* CRuntimeClass::FromName(const wchar_t* className)
{
    if (!className) return nullptr;
    // Class names are plain ASCII identifiers; anything else cannot match.
    std::string narrow;
    for (const wchar_t* p = className; *p; ++p) {
        if (*p <= 0 || *p >= 0x80) return nullptr;
        narrow.push_back(static_cast<char>(*p));
    }
    return FromName(narrow.c_str());
}

std::unique_ptr<CObject> CRuntimeClass::CreateObject(const char* className)
{
    const CRuntimeClass* c = FromName(className);
    return c ? c->CreateObject() : nullptr;
}

std::unique_ptr<CObject> CRuntimeClass::CreateObject(const wchar_t* className)
{
    const CRuntimeClass* c = FromName(className);
    return c ? c->CreateObject() : nullptr;
}
