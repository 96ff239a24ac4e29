/*
 * Wraps a vector of wide strings that grows at its end, is read by index and is stored or loaded
 * whole. References and iterators it hands out end when Add reallocates, or when RemoveAll or a
 * loading Serialize empties it.
 */
#pragma once
// Serialisable array of wide texts. Stored form: the element count, then each text
// (CArchive::WriteString).
#include "registry/Object.h"

#include <cstddef>
#include <string>
#include <vector>

class CStringArray : public CObject {
    DECLARE_SERIAL(CStringArray)
public:
    CStringArray() = default;

    void Add(const std::wstring& text) { m_items.push_back(text); }
    size_t GetSize() const { return m_items.size(); }
    bool IsEmpty() const { return m_items.empty(); }
    // Throws std::out_of_range for a bad index; operator[] does not check, so its index must be
    // below GetSize().
    const std::wstring& GetAt(size_t i) const { return m_items.at(i); }
    void RemoveAll() { m_items.clear(); }
    const std::wstring& operator[](size_t i) const { return m_items[i]; }
    const std::vector<std::wstring>& Items() const { return m_items; }
    std::vector<std::wstring>::const_iterator begin() const { return m_items.begin(); }
    std::vector<std::wstring>::const_iterator end() const { return m_items.end(); }

    void Serialize(CArchive& ar) override;

private:
    std::vector<std::wstring> m_items;
};
