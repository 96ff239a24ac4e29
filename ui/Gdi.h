#pragma once
// Scope-bound GDI resources: an object selected into a DC, a window's DC, a paint cycle,
// and any GDI object (brush, pen, region, ...) deleted at the end of its scope.
#include <windows.h>

#include <utility>

// Selects an object into a DC and puts the previous one back at the end of the scope.
class CScopedSelect
{
public:
    CScopedSelect(HDC dc, HGDIOBJ obj) : m_dc(dc), m_old(dc && obj ? SelectObject(dc, obj) : nullptr)
    {
        if (m_old == HGDI_ERROR)
            m_old = nullptr;
    }
    ~CScopedSelect()
    {
        if (m_dc && m_old)
            SelectObject(m_dc, m_old);
    }
    CScopedSelect(const CScopedSelect&) = delete;
    CScopedSelect& operator=(const CScopedSelect&) = delete;
    bool Ok() const { return m_old != nullptr; }

private:
    HDC m_dc;
    HGDIOBJ m_old;
};

// GetDC / ReleaseDC.
class CScopedGetDC
{
public:
    explicit CScopedGetDC(HWND hWnd) : m_hWnd(hWnd), m_dc(GetDC(hWnd)) {}
    ~CScopedGetDC()
    {
        if (m_dc)
            ReleaseDC(m_hWnd, m_dc);
    }
    CScopedGetDC(const CScopedGetDC&) = delete;
    CScopedGetDC& operator=(const CScopedGetDC&) = delete;
    operator HDC() const { return m_dc; }

private:
    HWND m_hWnd;
    HDC m_dc;
};

// BeginPaint / EndPaint for WM_PAINT.
class CPaintScope
{
public:
    explicit CPaintScope(HWND hWnd) : m_hWnd(hWnd), m_ps{}, m_dc(BeginPaint(hWnd, &m_ps)) {}
    ~CPaintScope()
    {
        if (m_dc)
            EndPaint(m_hWnd, &m_ps);
    }
    CPaintScope(const CPaintScope&) = delete;
    CPaintScope& operator=(const CPaintScope&) = delete;
    operator HDC() const { return m_dc; }
    const PAINTSTRUCT& Info() const { return m_ps; }

private:
    HWND m_hWnd;
    PAINTSTRUCT m_ps;
    HDC m_dc;
};

// Owns one GDI object (HBRUSH, HPEN, HRGN, HFONT, HBITMAP) and deletes it.
template <typename T>
class CScopedGdiObj
{
public:
    CScopedGdiObj() = default;
    explicit CScopedGdiObj(T obj) : m_obj(obj) {}
    ~CScopedGdiObj() { Reset(); }
    CScopedGdiObj(const CScopedGdiObj&) = delete;
    CScopedGdiObj& operator=(const CScopedGdiObj&) = delete;
    CScopedGdiObj(CScopedGdiObj&& other) noexcept : m_obj(std::exchange(other.m_obj, nullptr)) {}
    CScopedGdiObj& operator=(CScopedGdiObj&& other) noexcept
    {
        if (this != &other)
            Reset(std::exchange(other.m_obj, nullptr));
        return *this;
    }
    void Reset(T obj = nullptr)
    {
        if (m_obj && m_obj != obj)
            DeleteObject(m_obj);
        m_obj = obj;
    }
    T Get() const { return m_obj; }
    operator T() const { return m_obj; }

private:
    T m_obj = nullptr;
};

// A memory DC compatible with another (DeleteDC at the end of the scope).
class CScopedMemDC
{
public:
    explicit CScopedMemDC(HDC compatible) : m_dc(CreateCompatibleDC(compatible)) {}
    ~CScopedMemDC()
    {
        if (m_dc)
            DeleteDC(m_dc);
    }
    CScopedMemDC(const CScopedMemDC&) = delete;
    CScopedMemDC& operator=(const CScopedMemDC&) = delete;
    operator HDC() const { return m_dc; }

private:
    HDC m_dc;
};
