#pragma once
// Formatting of patterns that come from outside the program (language files), without
// ever handing such a pattern to printf.
//
// SafeFormat takes the arguments with their types and expands exactly these directives:
//   %%                          a percent sign
//   %[flags][width]s            the next argument, when it is a text
//   %[flags][width]d, i or u    the next argument, when it is a number
// flags: any of '-' (left-justify), '0' (pad numbers with zeros), '+' (sign for d and i),
// ' ' (blank before positive d and i); width: decimal digits up to kMaxFormatWidth.
// Texts and numbers are each used in their own order: the first %s takes the first text
// argument, the first number directive the first number, whatever stands between them
// (so a translation may put the text after the numbers). A directive that is anything
// else (another conversion, "%n", a '*' width, a precision, a length modifier, a width
// above kMaxFormatWidth), or for which no argument of its type is left, is copied
// literally. Numbers are shown with their true value, whatever the letter. The result holds at most kMaxFormattedLength characters (it fits
// an 8192-character buffer with its terminator).
#include <cstddef>
#include <initializer_list>
#include <string>
#include <type_traits>

constexpr size_t kMaxFormattedLength = 8191;
constexpr unsigned kMaxFormatWidth = 255;

// One typed argument: a text or an integer of any width and sign.
struct FormatArg {
    enum Kind {
        text,
        number
    };

    FormatArg(const std::wstring& s) : kind(text), str(s) {}
    FormatArg(const wchar_t* s) : kind(text), str(s ? s : L"") {}
    template <typename T, typename = std::enable_if_t<std::is_integral<T>::value>> FormatArg(T v) : kind(number)
    {
        if constexpr (std::is_signed<T>::value) {
            if (v < 0) {
                negative = true;
                // Computed so that the most negative value does not overflow.
                magnitude = static_cast<unsigned long long>(-(static_cast<long long>(v) + 1)) + 1;
                return;
            }
        }
        magnitude = static_cast<unsigned long long>(v);
    }

    Kind kind;
    std::wstring str;
    bool negative = false;
    unsigned long long magnitude = 0;
};

std::wstring SafeFormat(const std::wstring& pattern, std::initializer_list<FormatArg> args);

// The running text of the progress bar: each "%d" shows the percentage followed by "%",
// "%%" shows "%", everything else is copied as it is. At most kMaxFormattedLength characters.
std::wstring FormatPercentText(const std::wstring& pattern, int percent);
