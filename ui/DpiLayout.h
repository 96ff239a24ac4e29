#pragma once
// CDpiLayout: a window's children as they were laid out at one display scale, and their layout
// at another. A dialog is laid out from its template in dialog units of its font, which the
// dialog manager made for the scale the dialog was created at; at another scale each child's
// rectangle and font are those of the first layout scaled, so that the window looks as it did,
// only larger or smaller. Each child's font is made again from its description at the first
// scale (never from a font scaled before), and the fonts made here are owned here: they live
// until the next layout replaces them or the object ends, which must be after its window's.
// User-interface thread only.
#include <windows.h>
#include <vector>

#include "ui/Font.h"

class CDpiLayout {
public:
    CDpiLayout() = default;
    CDpiLayout(const CDpiLayout&) = delete;
    CDpiLayout& operator=(const CDpiLayout&) = delete;

    // Takes the direct children of parent as they are now, at the scale dpi, and the fields of
    // an IP address control among them (which it places only when it is made). Once: later
    // calls keep what was taken first.
    void Capture(HWND parent, UINT dpi);
    bool IsCaptured() const { return m_baseDpi != 0; }
    UINT BaseDpi() const { return m_baseDpi; }
    // Lays the captured children out for dpi: rectangles and fonts scaled from the first layout.
    void Apply(UINT dpi);
    // The first layout's size of the parent's window, at dpi.
    SIZE ScaledSize(SIZE atBase, UINT dpi) const;
    // The font made at dpi from the description font had at the first scale.
    static BOOL MakeScaledFont(CFont& made, const LOGFONTW& atBase, UINT baseDpi, UINT dpi);

private:
    void CaptureChildren(HWND parent);
    struct Child {
        HWND hWnd;
        RECT rect; // in its parent's client coordinates; a combo box's with its list dropped
        bool hasFont;
        LOGFONTW font;
    };
    std::vector<Child> m_children;
    std::vector<CFont> m_fonts; // made for the present scale, one per distinct description
    UINT m_baseDpi = 0;
};
