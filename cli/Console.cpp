#include "cli/Console.h"
#include "cli/ErrorText.h"
#include "backup/TextConvert.h"
#include <windows.h>

namespace {

// The command line asked for JSON: errors and notes are JSON objects.
bool g_bJson = false;

bool IsConsoleHandle(HANDLE h)
{
    // GetConsoleMode succeeds only on a console handle, so its failure marks a pipe or a file.
    DWORD mode = 0;
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

void Write(DWORD which, const std::string& text)
{
    HANDLE h = GetStdHandle(which);
    if (h == nullptr || h == INVALID_HANDLE_VALUE || text.empty()) return;
    if (IsConsoleHandle(h)) {
        const std::wstring wide = WideFromUtf8(text);
        DWORD written = 0;
        WriteConsoleW(h, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    // A pipe may take the bytes in several writes.
    size_t at = 0;
    while (at < text.size()) {
        DWORD written = 0;
        // A write that reports success with zero bytes also ends the loop, which would otherwise
        // spin.
        if (!WriteFile(h, text.data() + at, static_cast<DWORD>(text.size() - at), &written, nullptr) || written == 0)
            return;
        at += written;
    }
}

} // namespace

void CConsole::Out(const std::string& text)
{
    Write(STD_OUTPUT_HANDLE, text);
}

void CConsole::Err(const std::string& text)
{
    Write(STD_ERROR_HANDLE, text);
}

void CConsole::Error(int exitCode, const std::string& message)
{
    Err(ErrorLine(exitCode, message, g_bJson));
}

void CConsole::Note(const std::string& message)
{
    Err(NoteLine(message, g_bJson));
}

void CConsole::SetJson(bool json)
{
    g_bJson = json;
}

bool CConsole::IsOutConsole()
{
    return IsConsoleHandle(GetStdHandle(STD_OUTPUT_HANDLE));
}

void CConsole::Progress(const std::string& line, bool last)
{
    if (IsOutConsole())
        Out("\r" + line + (last ? "\n" : ""));
    else
        Out(line + "\n");
}
