#pragma once
// A control of a dialog whose messages pass through WindowProc first (comctl32 subclassing).
// DefaultProc hands a message on to the control's own window procedure.
#include "ui/Window.h"

class CSubclassedControl : public CWindow {
public:
    CSubclassedControl() = default;
    ~CSubclassedControl() override;
    CSubclassedControl(const CSubclassedControl&) = delete;
    CSubclassedControl& operator=(const CSubclassedControl&) = delete;

    // Subclasses the control with the given id of parent; FALSE if it does not exist.
    BOOL SubclassItem(HWND parent, int id);
    BOOL SubclassWindow(HWND hWnd);
    void Unsubclass();

    virtual LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp);
    LRESULT DefaultProc(UINT msg, WPARAM wp, LPARAM lp);

private:
    static LRESULT CALLBACK SubclassProc(HWND hWnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR idSubclass,
                                         DWORD_PTR refData);
};
