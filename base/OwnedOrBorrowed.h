#pragma once
// COwnedOrBorrowed<Traits>: one place that holds either a resource of its own, closed as a
// CScopedResource closes it, or one that someone else owns and that it never closes. The
// registry helper needs it: it starts on a predefined root (HKEY_LOCAL_MACHINE, ...), which
// is the system's, and moves down to keys it opens itself, which are its own.
//
// Reset takes ownership as an owner's Reset does, except that the value already held changes
// nothing, not even whose it is: a root opened again with an empty path comes back as the
// same handle, and must stay borrowed.
#include "base/ScopedResource.h"

#include <utility>

template <typename Traits> class COwnedOrBorrowed {
public:
    using Type = typename Traits::Type;
    using Owner = CScopedResource<Traits>;

    COwnedOrBorrowed() = default;
    COwnedOrBorrowed(const COwnedOrBorrowed&) = delete;
    COwnedOrBorrowed& operator=(const COwnedOrBorrowed&) = delete;
    COwnedOrBorrowed(COwnedOrBorrowed&& other) noexcept
        : m_owned(std::move(other.m_owned)), m_borrowed(std::exchange(other.m_borrowed, Traits::Empty()))
    {
    }
    COwnedOrBorrowed& operator=(COwnedOrBorrowed&& other) noexcept
    {
        if (this != &other) {
            m_owned = std::move(other.m_owned);
            m_borrowed = std::exchange(other.m_borrowed, Traits::Empty());
        }
        return *this;
    }
    // Takes what the owner holds as its own; a borrowed one held before is let go.
    COwnedOrBorrowed& operator=(Owner&& owned) noexcept
    {
        m_borrowed = Traits::Empty();
        m_owned = std::move(owned);
        return *this;
    }

    static COwnedOrBorrowed Borrowed(Type resource)
    {
        COwnedOrBorrowed holder;
        holder.m_borrowed = resource;
        return holder;
    }

    bool IsValid() const { return Traits::IsValid(Get()); }
    bool IsBorrowed() const { return m_borrowed != Traits::Empty(); }
    Type Get() const { return IsBorrowed() ? m_borrowed : m_owned.Get(); }
    operator Type() const { return Get(); }

    void Reset(Type resource = Traits::Empty())
    {
        if (resource == Get()) return;
        m_borrowed = Traits::Empty();
        m_owned.Reset(resource);
    }
    // Closes an owned resource, lets a borrowed one go; empty afterwards.
    void Close()
    {
        m_borrowed = Traits::Empty();
        m_owned.Close();
    }

private:
    Owner m_owned;
    Type m_borrowed = Traits::Empty(); // empty while the resource held (if any) is owned
};
