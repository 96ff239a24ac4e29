#pragma once
// CScopedResource<Traits>: owns one Win32 resource and gives it back to the system exactly once.
// Every owner of the program is this one class over a traits type that says what the
// resource is, which value means "none", which values are not closable, and how it is closed:
//
//   Traits::Type                 the handle type (HANDLE, HKEY, HFONT, ...)
//   Traits::Empty()              the value an empty owner holds
//   Traits::IsValid(Type)        false for every "no resource" value of that kind
//   Traits::Close(Type)          gives a valid resource back
//
// So all owners read the same: Get() and the conversion for calls, IsValid(), Reset() to take
// another resource (closing the one held), Receive() for an out parameter, Release() to give
// it up without closing, Close().
// They move and never copy: a copy would close the resource twice, and a second close of a
// kernel handle may close an unrelated handle that meanwhile got the same value.
//
// An owner always closes what it holds. A place that may hold a resource someone else owns
// (a registry root) holds a COwnedOrBorrowed (base/OwnedOrBorrowed.h) instead.

// The traits of the many kinds whose one "none" value is null; a kind adds its Close.
template <typename T> struct CNullIsEmpty {
    using Type = T;
    static T Empty() { return nullptr; }
    static bool IsValid(T resource) { return resource != nullptr; }
};

template <typename Traits> class CScopedResource {
public:
    using Type = typename Traits::Type;

    CScopedResource() = default;
    explicit CScopedResource(Type resource) : m_resource(resource) {}
    ~CScopedResource() { Close(); }
    CScopedResource(const CScopedResource&) = delete;
    CScopedResource& operator=(const CScopedResource&) = delete;
    CScopedResource(CScopedResource&& other) noexcept : m_resource(other.Release()) {}
    CScopedResource& operator=(CScopedResource&& other) noexcept
    {
        if (this != &other) {
            Close();
            m_resource = other.Release();
        }
        return *this;
    }

    static bool IsValid(Type resource) { return Traits::IsValid(resource); }
    bool IsValid() const { return Traits::IsValid(m_resource); }
    Type Get() const { return m_resource; }
    operator Type() const { return m_resource; }

    // Takes ownership of resource and closes the one held before. The one already held changes
    // nothing: closing it first would leave the owner holding a closed handle.
    void Reset(Type resource = Traits::Empty())
    {
        if (resource == m_resource) return;
        Close();
        m_resource = resource;
    }
    // For a Win32 call that hands a new resource out through a pointer (RegOpenKeyEx,
    // FormatMessage with FORMAT_MESSAGE_ALLOCATE_BUFFER): closes the one held and gives the
    // address the call writes to; a call that fails and writes nothing leaves it empty.
    Type* Receive()
    {
        Close();
        return &m_resource;
    }
    // Gives the resource up without closing it; the owner is empty afterwards.
    Type Release()
    {
        const Type resource = m_resource;
        m_resource = Traits::Empty();
        return resource;
    }
    void Close()
    {
        if (Traits::IsValid(m_resource)) Traits::Close(m_resource);
        m_resource = Traits::Empty();
    }

private:
    Type m_resource = Traits::Empty();
};
