#pragma once
// The single-document template: on a new document it makes the document, the frame with its
// view (from the template's resource id), runs the view's initial update and shows the frame.
#include <functional>
#include <memory>

#include <windows.h>

class CDocument;
class CFrameWindow;
class CFormView;

class CSingleDocTemplate {
public:
    using DocumentFactory = std::function<std::unique_ptr<CDocument>()>;
    using FrameFactory = std::function<std::unique_ptr<CFrameWindow>()>;
    using ViewFactory = std::function<std::unique_ptr<CFormView>()>;

    CSingleDocTemplate(UINT resId, DocumentFactory doc, FrameFactory frame, ViewFactory view);
    ~CSingleDocTemplate();
    CSingleDocTemplate(const CSingleDocTemplate&) = delete;
    CSingleDocTemplate& operator=(const CSingleDocTemplate&) = delete;

    // Creates the one document with its frame and view and shows the frame with nCmdShow.
    // Returns the frame, or nullptr when any step failed (nothing is left behind).
    CFrameWindow* OpenNewDocument(int nCmdShow);

    UINT ResourceId() const { return m_resId; }
    CDocument* GetDocument() const { return m_pDocument.get(); }
    CFrameWindow* GetFrame() const { return m_pFrame.get(); }
    // Destroys the frame's window and then the objects (frame, view, document).
    void CloseDocument();

private:
    UINT m_resId;
    DocumentFactory m_makeDocument;
    FrameFactory m_makeFrame;
    ViewFactory m_makeView;
    std::unique_ptr<CDocument> m_pDocument;
    std::unique_ptr<CFrameWindow> m_pFrame;
};
