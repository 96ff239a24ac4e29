#pragma once
// Holder of a registry key handle. A key that the holder opened or created is closed
// when the holder lets go of it; a key it was merely given (a predefined root such as
// HKEY_LOCAL_MACHINE) is never closed, since RegCloseKey on a root would drop the
// process's cached handle of it.
#include <windows.h>

class CRegKey {
public:
    CRegKey() = default;
    CRegKey(HKEY key, bool owned) : m_hKey(key), m_bOwned(owned) {}
    ~CRegKey() { Close(); }
    CRegKey(const CRegKey&) = delete;
    CRegKey& operator=(const CRegKey&) = delete;
    CRegKey(CRegKey&& other) noexcept : m_hKey(other.m_hKey), m_bOwned(other.m_bOwned)
    {
        other.m_hKey = nullptr;
        other.m_bOwned = false;
    }
    CRegKey& operator=(CRegKey&& other) noexcept
    {
        if (this != &other) {
            Close();
            m_hKey = other.m_hKey;
            m_bOwned = other.m_bOwned;
            other.m_hKey = nullptr;
            other.m_bOwned = false;
        }
        return *this;
    }

    operator HKEY() const { return m_hKey; }
    HKEY Get() const { return m_hKey; }
    bool IsOwned() const { return m_bOwned; }

    // Takes the key, closing the one held before if it was owned.
    void Reset(HKEY key, bool owned)
    {
        Close();
        m_hKey = key;
        m_bOwned = owned;
    }

    // Closes the key if it is owned; the holder is empty afterwards.
    LONG Close()
    {
        LONG r = ERROR_SUCCESS;
        if (m_hKey && m_bOwned)
            r = RegCloseKey(m_hKey);
        m_hKey = nullptr;
        m_bOwned = false;
        return r;
    }

private:
    HKEY m_hKey = nullptr;
    bool m_bOwned = false;
};
