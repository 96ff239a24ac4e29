/*
 * Turns the text of a connection target into a LinkTarget and back into text. ParseLinkTarget
 * tries the forms in a fixed order: the search word, a COM port, an address with a known scheme,
 * then a bare address. The addresses go through ParseAddress, which splits host from port and has
 * the small helpers check both. The caller's target is written only when the result is Ok. Name
 * writes the same forms, and operator== compares just the fields that count for the kind.
 */
#include "protocol/LinkTarget.h"
#include <cwchar>

namespace {

const wchar_t kSearchName[] = L"SERIAL";
const wchar_t kRawScheme[] = L"socket://";
const wchar_t kRfc2217Scheme[] = L"rfc2217://";

// Folds A to Z only, so matching does not depend on the locale.
wchar_t Lower(wchar_t c)
{
    return c >= L'A' && c <= L'Z' ? wchar_t(c - L'A' + L'a') : c;
}

bool StartsWithIgnoringCase(const std::wstring& text, const wchar_t* prefix)
{
    size_t i = 0;
    // The size test comes first, so a text shorter than the prefix fails before it is indexed past
    // its end.
    for (; prefix[i] != L'\0'; ++i)
        if (i >= text.size() || Lower(text[i]) != Lower(prefix[i])) return false;
    return true;
}

bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

bool IsHex(wchar_t c)
{
    return IsDigit(c) || (Lower(c) >= L'a' && Lower(c) <= L'f');
}

std::wstring Trimmed(const std::wstring& text)
{
    // A text of blanks only ends with begin equal to end and gives an empty string, which
    // ParseLinkTarget then refuses as a host.
    size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == L' ' || text[begin] == L'\t')) ++begin;
    while (end > begin && (text[end - 1] == L' ' || text[end - 1] == L'\t')) --end;
    return text.substr(begin, end - begin);
}

// "COM" and 1 to 255, any case; 0 for anything else.
int ComPortNumber(const std::wstring& text)
{
    // Four to six characters leave one to three digits after "COM", so the number cannot overflow.
    if (text.size() < 4 || text.size() > 6 || !StartsWithIgnoringCase(text, L"com")) return 0;
    int number = 0;
    for (size_t i = 3; i < text.size(); ++i) {
        if (!IsDigit(text[i])) return 0;
        number = number * 10 + (text[i] - L'0');
    }
    return number >= 1 && number <= 255 && text[3] != L'0' ? number : 0;
}

// A host name (letters, digits, '-', '_', '.'), which covers IPv4 addresses.
bool IsHostName(const std::wstring& host)
{
    if (host.empty() || host.size() > 253) return false;
    for (wchar_t c : host) {
        const bool letter = Lower(c) >= L'a' && Lower(c) <= L'z';
        if (!letter && !IsDigit(c) && c != L'-' && c != L'_' && c != L'.') return false;
    }
    return host.front() != L'.' && host.front() != L'-';
}

// An IPv6 address as it stands inside brackets: hexadecimal groups, colons, dots of an
// embedded IPv4 address and a zone after '%'.
bool IsIpv6Address(const std::wstring& host)
{
    if (host.size() < 2 || host.size() > 64 || host.find(L':') == std::wstring::npos) return false;
    // Stays npos without a '%'. A second '%' counts as part of the zone and is refused there.
    const size_t zone = host.find(L'%');
    for (size_t i = 0; i < host.size(); ++i) {
        const wchar_t c = host[i];
        if (zone != std::wstring::npos && i > zone) {
            if (!IsHex(c) && !(Lower(c) >= L'a' && Lower(c) <= L'z') && c != L'.' && c != L'_' && c != L'-')
                return false;
        } else if (!IsHex(c) && c != L':' && c != L'.' && i != zone) {
            return false;
        }
    }
    // An empty zone is refused: "fe80::1%" fails, "fe80::1%eth0" passes.
    return zone != host.size() - 1;
}

// 1 to 65535 in decimal digits only; 0 otherwise.
uint16_t TcpPortNumber(const std::wstring& text)
{
    // Five digits at most keep the sum within 99999; the range check below then turns 70000 into
    // 0.
    if (text.empty() || text.size() > 5) return 0;
    unsigned number = 0;
    for (wchar_t c : text) {
        if (!IsDigit(c)) return 0;
        number = number * 10 + unsigned(c - L'0');
    }
    return number >= 1 && number <= 65535 ? uint16_t(number) : 0;
}

// Splits "host:port" or "[IPv6]:port". For "[::1]:23" the bracket closes at index 4, so the host
// is "::1" and the port text starts at index 6.
TargetParse ParseAddress(const std::wstring& address, TargetKind kind, LinkTarget& target)
{
    std::wstring host, port;
    bool hasPort = false;
    if (!address.empty() && address.front() == L'[') {
        const size_t close = address.find(L']');
        if (close == std::wstring::npos) return TargetParse::Invalid;
        host = address.substr(1, close - 1);
        if (!IsIpv6Address(host)) return TargetParse::Invalid;
        if (close + 1 < address.size()) {
            if (address[close + 1] != L':') return TargetParse::Invalid;
            hasPort = true;
            port = address.substr(close + 2);
        }
    } else {
        const size_t colon = address.find(L':');
        if (colon != std::wstring::npos && address.find(L':', colon + 1) != std::wstring::npos) {
            // Two colons or more: an IPv6 address, which can carry a port only in brackets.
            return IsIpv6Address(address) ? TargetParse::NeedsPortNumber : TargetParse::Invalid;
        }
        host = address.substr(0, colon);
        if (!IsHostName(host)) return TargetParse::Invalid;
        if (colon != std::wstring::npos) {
            hasPort = true;
            port = address.substr(colon + 1);
        }
    }
    // "host" and "host:" both end here, so a caller can tell an absent port from a wrong one.
    if (!hasPort || port.empty()) return TargetParse::NeedsPortNumber;
    const uint16_t number = TcpPortNumber(port);
    if (number == 0) return TargetParse::Invalid;
    // Reset first, so that no COM port number from an earlier use stays behind.
    target = LinkTarget();
    target.kind = kind;
    target.host = host;
    target.tcpPort = number;
    return TargetParse::Ok;
}

} // namespace

// Every network target shares one id; the search has 0.
int LinkTarget::LinkId() const
{
    if (kind == TargetKind::ComPort) return comPort;
    return IsNetwork() ? kNetworkLinkId : 0;
}

std::wstring LinkTarget::Name() const
{
    switch (kind) {
    case TargetKind::Search:
        return kSearchName;
    case TargetKind::ComPort:
        return L"COM" + std::to_wstring(comPort);
    default:
        break;
    }
    const std::wstring address =
        (host.find(L':') != std::wstring::npos ? L"[" + host + L"]" : host) + L":" + std::to_wstring(tcpPort);
    // Raw TCP needs no scheme, because ParseLinkTarget reads a bare address as raw TCP.
    return kind == TargetKind::Rfc2217 ? kRfc2217Scheme + address : address;
}

bool LinkTarget::operator==(const LinkTarget& other) const
{
    if (kind != other.kind) return false;
    if (kind == TargetKind::ComPort) return comPort == other.comPort;
    if (!IsNetwork()) return true;
    // Equal lengths keep the loop below inside both strings. Hosts are compared as text, so two
    // spellings of one IPv6 address differ.
    if (tcpPort != other.tcpPort || host.size() != other.host.size()) return false;
    for (size_t i = 0; i < host.size(); ++i)
        if (Lower(host[i]) != Lower(other.host[i])) return false;
    return true;
}

TargetParse ParseLinkTarget(const std::wstring& text, LinkTarget& target)
{
    const std::wstring trimmed = Trimmed(text);
    // The length test turns the prefix match into a match of the whole word.
    if (trimmed.size() == 6 && StartsWithIgnoringCase(trimmed, kSearchName)) {
        target = LinkTarget();
        return TargetParse::Ok;
    }
    // A listed port carries its adapter's name after " - ".
    const size_t dash = trimmed.find(L" - ");
    // "COM3 - Adapter" is cut to "COM3". Only this test uses the cut text; the address forms below
    // get all of it.
    if (const int port = ComPortNumber(dash == std::wstring::npos ? trimmed : trimmed.substr(0, dash))) {
        target = LinkTarget();
        target.kind = TargetKind::ComPort;
        target.comPort = port;
        return TargetParse::Ok;
    }
    // "COM0", "COM256", "COM05": a COM port's name, but no port.
    if (StartsWithIgnoringCase(trimmed, L"com") && trimmed.size() > 3 &&
        trimmed.find_first_not_of(L"0123456789", 3) == std::wstring::npos)
        return TargetParse::Invalid;
    // Digits alone after "com" were settled above, so "COM300" is not taken for a host name, while
    // "com3:5000" still gets here as an address.
    if (StartsWithIgnoringCase(trimmed, kRfc2217Scheme))
        return ParseAddress(trimmed.substr(wcslen(kRfc2217Scheme)), TargetKind::Rfc2217, target);
    if (StartsWithIgnoringCase(trimmed, kRawScheme))
        return ParseAddress(trimmed.substr(wcslen(kRawScheme)), TargetKind::RawTcp, target);
    if (trimmed.find(L"://") != std::wstring::npos) return TargetParse::Invalid;
    return ParseAddress(trimmed, TargetKind::RawTcp, target);
}
