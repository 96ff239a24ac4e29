#include "app/TargetList.h"

#include <algorithm>

#include "protocol/LinkTarget.h"

namespace {

const wchar_t kSearchEntry[] = L"SERIAL";

wchar_t Lower(wchar_t c)
{
    return c >= L'A' && c <= L'Z' ? wchar_t(c - L'A' + L'a') : c;
}

bool EqualIgnoringCase(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// Two texts name the same target when both read as one and it is the same; texts that read
// as none (an address without its port) are the same when they read the same.
bool SameTarget(const std::wstring& a, const std::wstring& b)
{
    LinkTarget ta, tb;
    const bool readA = ParseLinkTarget(a, ta) == TargetParse::Ok;
    const bool readB = ParseLinkTarget(b, tb) == TargetParse::Ok;
    if (readA && readB) return ta == tb;
    return !readA && !readB && EqualIgnoringCase(a, b);
}

} // namespace

CTargetList::CTargetList()
{
    Rebuild();
}

std::wstring CTargetList::PortEntry(const ComPortDevice& device, const std::wstring& bluetoothMark)
{
    std::wstring entry = L"COM" + std::to_wstring(device.port);
    std::wstring about = device.description;
    if (device.bluetooth && !bluetoothMark.empty()) about += (about.empty() ? L"" : L" ") + bluetoothMark;
    // The separator is how a listed port is read back; a description never adds a second one
    // in front of it.
    if (!about.empty()) entry += L" - " + about;
    return entry;
}

int CTargetList::Refresh(const std::vector<ComPortDevice>& ports, const std::wstring& bluetoothMark,
                         const std::wstring& shown)
{
    const bool wasEntry = std::find(m_entries.begin(), m_entries.end(), shown) != m_entries.end();
    std::vector<ComPortDevice> sorted;
    for (const ComPortDevice& device : ports) {
        if (device.port < 1 || device.port > 255) continue;
        // Two devices that report the same port are one target: the first one's name is shown.
        const bool listed =
            std::any_of(sorted.begin(), sorted.end(), [&](const ComPortDevice& d) { return d.port == device.port; });
        if (!listed) sorted.push_back(device);
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ComPortDevice& a, const ComPortDevice& b) { return a.port < b.port; });
    m_ports.clear();
    for (const ComPortDevice& device : sorted) m_ports.push_back(PortEntry(device, bluetoothMark));
    Rebuild();

    const auto exact = std::find(m_entries.begin(), m_entries.end(), shown);
    if (exact != m_entries.end()) return int(exact - m_entries.begin());
    // What was typed stays as it was typed; a chosen entry follows its target.
    return wasEntry ? Find(shown) : -1;
}

bool CTargetList::Add(const std::wstring& text)
{
    if (text.empty() || Find(text) >= 0) return false;
    m_typed.push_back(text);
    Rebuild();
    return true;
}

int CTargetList::Find(const std::wstring& text) const
{
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (SameTarget(m_entries[i], text)) return int(i);
    return -1;
}

void CTargetList::Rebuild()
{
    m_entries.assign(1, kSearchEntry);
    m_entries.insert(m_entries.end(), m_ports.begin(), m_ports.end());
    // A port given on the command line or typed is listed once, where the present ports are.
    for (const std::wstring& typed : m_typed)
        if (std::none_of(m_ports.begin(), m_ports.end(), [&](const std::wstring& p) { return SameTarget(p, typed); }))
            m_entries.push_back(typed);
}
