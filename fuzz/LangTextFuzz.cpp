// Treats the input as a language value: unescapes it, splits it into body and caption, and
// uses it as a pattern for the info line and the progress text. Nothing may crash, and the
// results stay within their bounds.
#include "text/LangTextRules.h"
#include "text/SafeFormat.h"
#include <cstdlib>
#include <string>

namespace {
void Check(bool condition)
{
    if (!condition) abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::wstring raw;
    for (size_t i = 0; i + 1 < size; i += 2) raw.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
    const std::wstring text = UnescapeLangText(raw);
    Check(text.size() <= raw.size());
    const std::wstring body = LangBodyOf(text);
    const std::wstring caption = LangCaptionOf(text);
    Check(body.size() <= text.size() && caption.size() <= text.size());
    if (!caption.empty()) Check(body.size() + 1 + caption.size() == text.size());

    const std::wstring info = SafeFormat(text, {std::wstring(L"ZE-FO.R3 FODN"), 2u, 5u, 6u, 1u});
    Check(info.size() <= kMaxFormattedLength);
    const int percent = size ? data[0] % 101 : 0;
    const std::wstring progress = FormatPercentText(text, percent);
    Check(progress.size() <= kMaxFormattedLength);
    return 0;
}
