/*
 * Wraps a linked list of wide strings that grows at either end and is stored or loaded whole.
 * Adding leaves earlier references and iterators valid; RemoveAll and a loading Serialize end
 * them.
 */
#pragma once
// Serialisable list of wide texts. Stored form as CStringArray's.
#include "registry/Object.h"

#include <cstddef>
#include <list>
#include <string>

class CStringList : public CObject {
    DECLARE_SERIAL(CStringList)
public:
    CStringList() = default;

    void AddTail(const std::wstring& text) { m_items.push_back(text); }
    void AddHead(const std::wstring& text) { m_items.push_front(text); }
    size_t GetCount() const { return m_items.size(); }
    bool IsEmpty() const { return m_items.empty(); }
    // The list must not be empty here or in GetTail: front() and back() of an empty list are
    // undefined.
    const std::wstring& GetHead() const { return m_items.front(); }
    const std::wstring& GetTail() const { return m_items.back(); }
    void RemoveAll() { m_items.clear(); }
    const std::list<std::wstring>& Items() const { return m_items; }
    std::list<std::wstring>::const_iterator begin() const { return m_items.begin(); }
    std::list<std::wstring>::const_iterator end() const { return m_items.end(); }

    void Serialize(CArchive& ar) override;

private:
    std::list<std::wstring> m_items;
};
