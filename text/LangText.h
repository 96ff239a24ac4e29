#pragma once
// Text lookup in the current language file: section "STRING" of g_strLangFile, read
// with GetPrivateProfileStringW (UTF-16LE files with a byte-order mark, or the ANSI code
// page). Every call reads the file again, so a text shown later follows a change of
// language. All of it runs on the user-interface thread.
#include "text/SafeFormat.h"

#include <initializer_list>
#include <string>

// Path of the current language file; empty until a language is chosen, and while it is
// empty every lookup yields empty text. Written only by the language choice.
extern std::wstring g_strLangFile;

// Longest value read from the file, terminator included.
constexpr unsigned kLangTextBufferSize = 8192;

// The key's text with its escapes turned into line breaks (LangTextRules.h); empty for
// a missing file, section or key, or a null key.
std::wstring LangText(const wchar_t* key);
// The key's text, or fallback when the language file has none for it (a file older than the
// key): for the texts that must never be empty, such as a menu item or a failure's message.
std::wstring LangTextOr(const wchar_t* key, const wchar_t* fallback);
// The message and the caption of a message-box text: before and after its last line feed.
std::wstring LangTextBody(const wchar_t* key);
std::wstring LangTextCaption(const wchar_t* key);

// The key's text used as a pattern for the given typed arguments (SafeFormat.h): only
// directives that match the arguments expand, everything else is shown literally; at
// most kMaxFormattedLength characters.
std::wstring LangFormat(const wchar_t* key, std::initializer_list<FormatArg> args);
// The firmware information line: one text and four numbers, as in "%s  V%d.%d.%2d%2d".
std::wstring LangFormatInfo(const wchar_t* key, const std::wstring& text, unsigned a, unsigned b, unsigned c,
                            unsigned d);
