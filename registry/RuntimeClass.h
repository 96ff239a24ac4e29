#pragma once
// The run-time class record of a CObject-derived class: its name, its schema for the
// serialised form, how to create one, and its base. Every record registers itself in a
// process-wide list when it is constructed, so a class can be created from its name
// (which is how an archive brings back an object written with its class information).
//
// Only classes whose object file is linked into the program are in the list: a class
// that nothing in the program refers to may be dropped by the linker.
#include <memory>

class CObject;

class CRuntimeClass {
public:
    // Schema of a class that can be created but has no serialised form of its own.
    static constexpr unsigned kNoSchema = 0xFFFF;
    using CreateFunc = CObject* (*)();

    CRuntimeClass(const char* className, int objectSize, unsigned schema, CreateFunc create,
                  const CRuntimeClass* baseClass);
    CRuntimeClass(const CRuntimeClass&) = delete;
    CRuntimeClass& operator=(const CRuntimeClass&) = delete;

    const char* m_lpszClassName;
    int m_nObjectSize;
    unsigned m_wSchema;
    CreateFunc m_pfnCreateObject;      // null for abstract classes
    const CRuntimeClass* m_pBaseClass; // null for CObject itself

    bool IsCreatable() const { return m_pfnCreateObject != nullptr; }
    bool IsSerializable() const { return IsCreatable() && m_wSchema != kNoSchema; }
    bool IsDerivedFrom(const CRuntimeClass* base) const;
    // A new object of this class, or null when the class cannot be created.
    std::unique_ptr<CObject> CreateObject() const;

    // The registered class of that exact name (case-sensitive), or null.
    static const CRuntimeClass* FromName(const char* className);
    static const CRuntimeClass* FromName(const wchar_t* className);
    // A new object of the class of that name, or null when there is no such creatable class.
    static std::unique_ptr<CObject> CreateObject(const char* className);
    static std::unique_ptr<CObject> CreateObject(const wchar_t* className);

private:
    const CRuntimeClass* m_pNextClass = nullptr;
    static const CRuntimeClass*& ListHead();
};

// Declares the run-time class of a class (inside its body). DECLARE_DYNCREATE makes it
// creatable by name; DECLARE_SERIAL also gives it a schema so that archives can store it
// with its class information. The IMPLEMENT_ macros go in the class's source file.
#define DECLARE_DYNAMIC(cls)                                                                                           \
public:                                                                                                                \
    static const CRuntimeClass classInfo;                                                                              \
    const CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(cls)                                                                                         \
    DECLARE_DYNAMIC(cls)                                                                                               \
    static CObject* CreateInstance();

#define DECLARE_SERIAL(cls) DECLARE_DYNCREATE(cls)

#define IMPLEMENT_RUNTIMECLASS_(cls, base, schema, create)                                                             \
    const CRuntimeClass cls::classInfo(#cls, static_cast<int>(sizeof(cls)), (schema), (create), &base::classInfo);     \
    const CRuntimeClass* cls::GetRuntimeClass() const                                                                  \
    {                                                                                                                  \
        return &cls::classInfo;                                                                                        \
    }

#define IMPLEMENT_DYNAMIC(cls, base) IMPLEMENT_RUNTIMECLASS_(cls, base, CRuntimeClass::kNoSchema, nullptr)

#define IMPLEMENT_DYNCREATE(cls, base)                                                                                 \
    CObject* cls::CreateInstance()                                                                                     \
    {                                                                                                                  \
        return new cls;                                                                                                \
    }                                                                                                                  \
    IMPLEMENT_RUNTIMECLASS_(cls, base, CRuntimeClass::kNoSchema, &cls::CreateInstance)

#define IMPLEMENT_SERIAL(cls, base, schema)                                                                            \
    CObject* cls::CreateInstance()                                                                                     \
    {                                                                                                                  \
        return new cls;                                                                                                \
    }                                                                                                                  \
    IMPLEMENT_RUNTIMECLASS_(cls, base, (schema), &cls::CreateInstance)
