#pragma once
// A tab control (tabs along the top) that holds one child window per tab and shows the page
// of the selected tab inside its display area. The tab control is the pages' parent; its own
// parent forwards TCN_SELCHANGE to OnSelChange and, when the labels are drawn here
// (SetActiveLabelColour), WM_DRAWITEM to DrawItem.
#include <vector>

#include "ui/Window.h"

class CTabCtrl : public CWindow {
public:
    CTabCtrl() = default;
    ~CTabCtrl() override;
    CTabCtrl(const CTabCtrl&) = delete;
    CTabCtrl& operator=(const CTabCtrl&) = delete;

    // Creates the control as child id of parent with the given rectangle.
    BOOL Create(HWND parent, int id, const RECT& rect, DWORD extraStyle = 0);
    void Destroy();

    // Adds a tab labelled text showing page; returns its index or -1.
    int AddTab(HWND page, const std::wstring& text);
    BOOL SetTabLabel(int index, const std::wstring& text);
    std::wstring GetTabLabel(int index) const;
    int GetTabCount() const;
    int GetActiveTab() const;
    // Selects the tab and shows its page (the others are hidden).
    void SetActiveTab(int index);
    // The tab control's selection changed: show the page of the selected tab.
    void OnSelChange();
    // Shows the selected tab's page and hides the others, each only when it is not already so.
    void ShowActivePage();
    // Places the control and lays its pages out inside the display area.
    void MoveTo(const RECT& rect, bool repaint);
    void LayoutPages();

    // The labels are drawn here (the control is made owner-drawn): the selected tab's in this
    // colour, the others in the button text colour, all in the grey text colour while the
    // control is disabled. Call before Create.
    void SetActiveLabelColour(COLORREF colour);
    // WM_DRAWITEM of the control; true when it was this control's item.
    bool DrawItem(const DRAWITEMSTRUCT* dis);
    // Has the labels drawn again (their colours follow the selection and the enabled state);
    // only the row of tabs: the display area lies under the selected page, which draws itself.
    void InvalidateLabels();

private:
    std::vector<HWND> m_pages;
    bool m_bDrawLabels = false;
    COLORREF m_clrActiveLabel = 0;
};
