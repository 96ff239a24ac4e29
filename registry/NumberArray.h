#pragma once
// Shared body of the serialisable arrays of unsigned numbers (CByteArray, CWordArray,
// CDWordArray). Stored form: the element count (CArchive::WriteCount), then each
// element little-endian in its own width. A five-element CDWordArray is thus
// 2 + 5 * 4 = 22 bytes.
#include "registry/Archive.h"
#include "registry/Object.h"

#include <cstddef>
#include <vector>

template <typename T> class CNumberArray : public CObject {
public:
    using value_type = T;

    void Add(T v) { m_items.push_back(v); }
    size_t GetSize() const { return m_items.size(); }
    bool IsEmpty() const { return m_items.empty(); }
    T GetAt(size_t i) const { return m_items.at(i); }
    void SetAt(size_t i, T v) { m_items.at(i) = v; }
    void SetSize(size_t n) { m_items.resize(n); }
    void RemoveAll() { m_items.clear(); }
    T& operator[](size_t i) { return m_items[i]; }
    const T& operator[](size_t i) const { return m_items[i]; }
    const std::vector<T>& Items() const { return m_items; }
    typename std::vector<T>::const_iterator begin() const { return m_items.begin(); }
    typename std::vector<T>::const_iterator end() const { return m_items.end(); }

    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring()) {
            ar.WriteCount(m_items.size());
            for (T v : m_items) ar << v;
        } else {
            m_items.clear();
            const uint32_t n = ar.ReadCount();
            ar.CheckCount(n, sizeof(T));
            m_items.resize(n);
            for (T& v : m_items) ar >> v;
        }
    }

protected:
    CNumberArray() = default;

private:
    std::vector<T> m_items;
};
