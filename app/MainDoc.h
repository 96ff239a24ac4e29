#pragma once
// CMainDoc: the document of the single-document window. The program keeps no document data;
// the document only completes the template's document, frame and view.
#include "ui/Document.h"

class CMainDoc : public CDocument {
public:
    CMainDoc();
    ~CMainDoc() override;
};
