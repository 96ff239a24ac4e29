#pragma once
// The document of a single-document window: made by the document template before its frame.
class CDocument {
public:
    CDocument() = default;
    virtual ~CDocument() = default;
    CDocument(const CDocument&) = delete;
    CDocument& operator=(const CDocument&) = delete;

    // A fresh, empty document; FALSE stops the creation of the window.
    virtual bool OnNewDocument() { return true; }
};
