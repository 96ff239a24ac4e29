#pragma once
// A view made from a dialog template: a modeless child dialog that fills its frame's client
// area. The frame creates it from its WM_CREATE; the document template calls OnInitialUpdate
// once the frame exists and before it is shown.
#include "ui/DialogPage.h"
#include "ui/FrameClient.h"

class CDocument;

// The frame hands the system's word on to its view through IFrameClient.
class CFormView : public CDialogPage, public IFrameClient {
public:
    explicit CFormView(UINT templateId) : CDialogPage(templateId) {}

    // The view's window creation. The creation parameters are first given to PreCreateWindow;
    // the window itself is the dialog of the template (whose window class the template
    // decides), which then takes over the border and client-edge bits of cs.style and
    // cs.dwExStyle, the control id and the rectangle.
    virtual BOOL Create(const wchar_t* className, const wchar_t* windowName, DWORD style, const RECT& rect, HWND parent,
                        UINT id, CDocument* doc);
    using CDialogPage::Create;

    virtual BOOL PreCreateWindow(CREATESTRUCTW& cs);
    virtual void OnInitialUpdate() {}

    CDocument* GetDocument() const { return m_pDocument; }
    HWND GetParentFrame() const;
    // Sizes the parent frame so that its client area is exactly the size the view was
    // created with (the template's size). The frame may grow or shrink.
    void ResizeParentToFit();
    // The controls laid out for the scale, then the frame fitted to the form's size at it.
    void ApplyDpi(UINT dpi) override;

protected:
    SIZE m_sizeTemplate{}; // at the scale the form is laid out for
    SIZE m_sizeCreated{};  // at the scale the form was created at

private:
    CDocument* m_pDocument = nullptr;
};
