#pragma once
// CTargetList: the entries of the main form's target list, without window code. The list
// offers the search first, then every present COM port with its adapter's name ("COM5 -
// USB Serial Port (FTDI)"), then the other targets that were typed in or given on the command
// line. The ports are replaced at every refresh; the typed targets are kept.
#include <string>
#include <vector>

#include "serial/PortDiscovery.h"

class CTargetList {
public:
    CTargetList();

    const std::vector<std::wstring>& Entries() const { return m_entries; }

    // How a present port is listed: "COM5", its description after " - " when it has one, and
    // bluetoothMark after that for a Bluetooth port.
    static std::wstring PortEntry(const ComPortDevice& device, const std::wstring& bluetoothMark);

    // Lists these ports (each number once, in ascending order) in place of the earlier ones.
    // shown: the text the list's edit field holds. Returns the entry to select so that the
    // same target stays chosen (an entry the text was, now with a fresh description), or -1
    // when the text is not an entry (typed, or a port that has gone): it then stays as it is.
    int Refresh(const std::vector<ComPortDevice>& ports, const std::wstring& bluetoothMark, const std::wstring& shown);

    // Keeps a typed target at the end of the list unless an entry names the same target
    // (any letter case, with or without "socket://"). True when it was added.
    bool Add(const std::wstring& text);

    // The entry that names the same target as text; -1 when none does.
    int Find(const std::wstring& text) const;

private:
    void Rebuild();

    std::vector<std::wstring> m_ports; // the present ports' entries
    std::vector<std::wstring> m_typed; // kept targets, in the order they came
    std::vector<std::wstring> m_entries;
};
