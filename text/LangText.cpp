/*
 * Reads a value from the language file on each lookup and unescapes it before any further use. The
 * unescaping comes first because the split into body and caption looks for a real line feed, which
 * the file holds as backslash-n. Formatting likewise works on the unescaped text.
 */
#include "text/LangText.h"

#include "text/LangTextRules.h"

#include <windows.h>

#include <vector>

std::wstring g_strLangFile;

std::wstring LangText(const wchar_t* key)
{
    // A null key would make GetPrivateProfileStringW list every key of the section.
    if (!key || !*key || g_strLangFile.empty()) return std::wstring();
    std::vector<wchar_t> buffer(kLangTextBufferSize, L'\0');
    const DWORD n =
        GetPrivateProfileStringW(L"STRING", key, L"", buffer.data(), kLangTextBufferSize, g_strLangFile.c_str());
    // n leaves out the terminator, so an overlong value gives 8191 and arrives cut rather than
    // dropped.
    return UnescapeLangText(std::wstring(buffer.data(), n < kLangTextBufferSize ? n : 0));
}

std::wstring LangTextOr(const wchar_t* key, const wchar_t* fallback)
{
    std::wstring text = LangText(key);
    return text.empty() && fallback ? std::wstring(fallback) : text;
}

std::wstring LangTextBody(const wchar_t* key)
{
    return LangBodyOf(LangText(key));
}

std::wstring LangTextCaption(const wchar_t* key)
{
    return LangCaptionOf(LangText(key));
}

std::wstring LangFormat(const wchar_t* key, std::initializer_list<FormatArg> args)
{
    return SafeFormat(LangText(key), args);
}

std::wstring LangFormatInfo(const wchar_t* key, const std::wstring& text, unsigned a, unsigned b, unsigned c,
                            unsigned d)
{
    return LangFormat(key, {text, a, b, c, d});
}
