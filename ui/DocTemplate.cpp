/*
 * Builds a document, frame and view from three factories and keeps the document and frame as
 * members once the frame has loaded; on failure the local pointers free what was made.
 */
#include "ui/DocTemplate.h"

#include "ui/Document.h"
#include "ui/FormView.h"
#include "ui/FrameWindow.h"

CSingleDocTemplate::CSingleDocTemplate(UINT resId, DocumentFactory doc, FrameFactory frame, ViewFactory view)
    : m_resId(resId), m_makeDocument(std::move(doc)), m_makeFrame(std::move(frame)), m_makeView(std::move(view))
{
}

CSingleDocTemplate::~CSingleDocTemplate()
{
    CloseDocument();
}

CFrameWindow* CSingleDocTemplate::OpenNewDocument(int nCmdShow)
{
    // The old document closes before the new one is tried, so a failure leaves none open.
    CloseDocument();
    if (!m_makeDocument || !m_makeFrame || !m_makeView) return nullptr;
    std::unique_ptr<CDocument> doc = m_makeDocument();
    if (!doc || !doc->OnNewDocument()) return nullptr;
    std::unique_ptr<CFrameWindow> frame = m_makeFrame();
    std::unique_ptr<CFormView> view = m_makeView();
    if (!frame || !view) return nullptr;
    // Taken before the move hands the view over; OnInitialUpdate needs it later.
    CFormView* pView = view.get();
    if (!frame->LoadFrame(m_resId, doc.get(), std::move(view))) return nullptr;
    m_pDocument = std::move(doc);
    m_pFrame = std::move(frame);

    pView->OnInitialUpdate();
    ShowWindow(m_pFrame->m_hWnd, nCmdShow);
    return m_pFrame.get();
}

void CSingleDocTemplate::CloseDocument()
{
    // The frame was given the document's pointer, so it goes first.
    m_pFrame.reset(); // destroys its window, then its view
    m_pDocument.reset();
}
