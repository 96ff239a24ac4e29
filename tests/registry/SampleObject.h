#pragma once
// A small serialisable class for the tests: a name, a number and a nested list.
#include "registry/ObList.h"
#include "registry/Object.h"

#include <cstdint>
#include <string>

class CSampleObject : public CObject {
    DECLARE_SERIAL(CSampleObject)
public:
    CSampleObject() = default;
    CSampleObject(const std::wstring& name, int32_t number) : m_strName(name), m_nNumber(number) {}

    void Serialize(CArchive& ar) override;

    std::wstring m_strName;
    int32_t m_nNumber = 0;
    CObList m_children;
};

// A class that can be created by name but has no stored form of its own.
class CUnstorableObject : public CObject {
    DECLARE_DYNCREATE(CUnstorableObject)
public:
    CUnstorableObject() = default;
};
