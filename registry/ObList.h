#pragma once
// Serialisable list of objects, which it owns: removing an element deletes it. Stored
// form: the element count, then each element with its class information
// (CArchive::WriteObject); null elements are kept as null.
#include "registry/Object.h"

#include <cstddef>
#include <memory>
#include <vector>

class CObList : public CObject {
    DECLARE_SERIAL(CObList)
public:
    CObList() = default;

    void AddTail(std::unique_ptr<CObject> object) { m_items.push_back(std::move(object)); }
    size_t GetCount() const { return m_items.size(); }
    bool IsEmpty() const { return m_items.empty(); }
    CObject* GetAt(size_t i) const { return m_items.at(i).get(); }
    // Removes every element and deletes it.
    void RemoveAll() { m_items.clear(); }

    void Serialize(CArchive& ar) override;

private:
    std::vector<std::unique_ptr<CObject>> m_items;
};
