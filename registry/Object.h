#pragma once
// Root of the classes that know their run-time class and can store themselves in an
// archive. Its five virtual operations come first in every derived class's table:
// GetRuntimeClass, the destructor, Serialize, AssertValid, Dump.
#include "registry/RuntimeClass.h"

#include <string>

class CArchive;

class CObject {
public:
    static const CRuntimeClass classInfo;

    virtual const CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject();
    // Writes the object's own data to a storing archive or reads it from a loading one.
    // The base has no data.
    virtual void Serialize(CArchive& ar);
    virtual void AssertValid() const;
    // Appends a one-line description (the class name) for diagnostics.
    virtual void Dump(std::wstring& out) const;

    bool IsKindOf(const CRuntimeClass* c) const;
    bool IsSerializable() const;

    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

protected:
    CObject() = default;
};
