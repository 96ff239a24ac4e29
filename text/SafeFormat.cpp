/*
 * Walks a pattern once from left to right, copying plain characters and expanding the directives
 * that an argument can fill. ParseDirective reads flags, width and letter without touching the
 * output, so SafeFormat can still turn the directive down and copy it as text. Texts and numbers
 * wait in separate queues, and the output length is checked before each step and trimmed at the
 * end.
 */
#include "text/SafeFormat.h"

#include <vector>

namespace {

struct Directive {
    bool left = false;
    bool zero = false;
    bool plus = false;
    bool space = false;
    unsigned width = 0;
    wchar_t conversion = 0;
    size_t end = 0; // index of the conversion letter
};

// Parses the directive whose '%' is at start. False when it is not one that this
// formatter accepts (its characters are then copied literally).
bool ParseDirective(const std::wstring& p, size_t start, Directive& d)
{
    size_t i = start + 1;
    // Flags may repeat and come in any order. A leading 0 is taken here, so "%05d" gives zero =
    // true and width 5.
    for (; i < p.size(); ++i) {
        const wchar_t c = p[i];
        if (c == L'-')
            d.left = true;
        else if (c == L'0')
            d.zero = true;
        else if (c == L'+')
            d.plus = true;
        else if (c == L' ')
            d.space = true;
        else
            break;
    }
    for (; i < p.size() && p[i] >= L'0' && p[i] <= L'9'; ++i) {
        d.width = d.width * 10 + static_cast<unsigned>(p[i] - L'0');
        // Checked after each digit, so width never passes 2559 (255 * 10 + 9) and a long run of
        // digits cannot overflow it.
        if (d.width > kMaxFormatWidth) return false;
    }
    if (i >= p.size()) return false;
    d.conversion = p[i];
    d.end = i;
    return d.conversion == L's' || d.conversion == L'd' || d.conversion == L'i' || d.conversion == L'u';
}

void Pad(std::wstring& out, size_t count, wchar_t c)
{
    out.append(count, c);
}

void AppendText(std::wstring& out, const Directive& d, const std::wstring& s)
{
    // Width is a minimum: a longer text is kept whole. The zero flag has no effect here, as the
    // padding is blanks.
    const size_t pad = d.width > s.size() ? d.width - s.size() : 0;
    if (!d.left) Pad(out, pad, L' ');
    out += s;
    if (d.left) Pad(out, pad, L' ');
}

// The sign counts towards the width and goes before the zeros: 5 with "%+04d" has len 2 and pad 2,
// giving "+005". With both '-' and '0', left wins and no zeros are added.
void AppendNumber(std::wstring& out, const Directive& d, const FormatArg& a)
{
    std::wstring sign;
    const bool signedConversion = d.conversion != L'u';
    // Tested before the letter, so a negative number keeps its minus even under %u.
    if (a.negative)
        sign = L"-";
    else if (signedConversion && d.plus)
        sign = L"+";
    else if (signedConversion && d.space)
        sign = L" ";
    const std::wstring digits = std::to_wstring(a.magnitude);
    const size_t len = sign.size() + digits.size();
    const size_t pad = d.width > len ? d.width - len : 0;
    if (d.left) {
        out += sign;
        out += digits;
        Pad(out, pad, L' ');
    } else if (d.zero) {
        out += sign;
        Pad(out, pad, L'0');
        out += digits;
    } else {
        Pad(out, pad, L' ');
        out += sign;
        out += digits;
    }
}

} // namespace

std::wstring SafeFormat(const std::wstring& pattern, std::initializer_list<FormatArg> args)
{
    std::vector<const FormatArg*> texts, numbers;
    // The queues hold pointers into the caller's argument list, which outlives this call.
    for (const FormatArg& a : args) (a.kind == FormatArg::text ? texts : numbers).push_back(&a);
    size_t nextText = 0, nextNumber = 0;

    std::wstring out;
    for (size_t i = 0; i < pattern.size() && out.size() < kMaxFormattedLength; ++i) {
        const wchar_t c = pattern[i];
        if (c != L'%') {
            out.push_back(c);
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == L'%') {
            out.push_back(L'%');
            ++i;
            continue;
        }
        Directive d;
        if (ParseDirective(pattern, i, d)) {
            if (d.conversion == L's' && nextText < texts.size()) {
                AppendText(out, d, texts[nextText++]->str);
                i = d.end;
                continue;
            }
            if (d.conversion != L's' && nextNumber < numbers.size()) {
                AppendNumber(out, d, *numbers[nextNumber++]);
                i = d.end;
                continue;
            }
        }
        // Not a directive with an argument: the '%' stands for itself and the characters
        // after it are copied as ordinary text.
        out.push_back(L'%');
    }
    // The loop test runs before an expansion, so one long text can overshoot the limit.
    if (out.size() > kMaxFormattedLength) out.resize(kMaxFormattedLength);
    return out;
}

std::wstring FormatPercentText(const std::wstring& pattern, int percent)
{
    const std::wstring shown = std::to_wstring(percent) + L"%";
    std::wstring out;
    for (size_t i = 0; i < pattern.size() && out.size() < kMaxFormattedLength; ++i) {
        if (pattern[i] == L'%' && i + 1 < pattern.size()) {
            if (pattern[i + 1] == L'd') {
                // With percent 42, "%d" gives "42%" and "%d%%" gives "42%%".
                out += shown;
                ++i;
                continue;
            }
            if (pattern[i + 1] == L'%') {
                out.push_back(L'%');
                ++i;
                continue;
            }
        }
        out.push_back(pattern[i]);
    }
    if (out.size() > kMaxFormattedLength) out.resize(kMaxFormattedLength);
    return out;
}
