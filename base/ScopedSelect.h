#pragma once
// CScopedSelect: selects an object into a DC and puts the previous one back at the end of the
// scope, so that the object can be deleted afterwards (a selected object is not deleted).
#include <windows.h>

class CScopedSelect {
public:
    CScopedSelect(HDC dc, HGDIOBJ obj) : m_dc(dc), m_old(dc && obj ? SelectObject(dc, obj) : nullptr)
    {
        if (m_old == HGDI_ERROR) m_old = nullptr;
    }
    ~CScopedSelect()
    {
        if (m_dc && m_old) SelectObject(m_dc, m_old);
    }
    CScopedSelect(const CScopedSelect&) = delete;
    CScopedSelect& operator=(const CScopedSelect&) = delete;
    bool Ok() const { return m_old != nullptr; }

private:
    HDC m_dc;
    HGDIOBJ m_old;
};
