/*
 * Construction and destruction add nothing to what CDocument does itself.
 */
#include "app/MainDoc.h"

CMainDoc::CMainDoc() = default;
CMainDoc::~CMainDoc() = default;
