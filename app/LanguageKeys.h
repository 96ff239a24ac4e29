#pragma once
// Every key the program looks up in a language file, in one place: the shipped files
// are checked against this list, and the script that makes them reads it too.

// The keys whose text is a message box: message, line break, caption.
inline constexpr const wchar_t* kMessageBoxLanguageKeys[] = {
    L"IDS_MSG_FACTORYRESET",
    L"IDS_FWMSG_FILE_ERROR",
    L"IDS_FWMSG_UPLOAD_COMPLETED",
};

inline constexpr const wchar_t* kLanguageKeys[] = {
    // Main form
    L"IDS_MSG_SEARCH",
    L"IDS_MSG_CONNECT",
    L"IDS_MSG_DISCONNECT",
    L"IDS_MSG_FACTORYRESET",
    L"IDC_BUTTON_FACTORYRESET",
    L"IDC_BUTTON_CONNECT",
    L"IDD_PAGEDEF",
    L"IDD_PAGEUPDATE",
    // Settings page
    L"IDC_PAGEDEF_HEADER",
    L"IDC_STATIC_SYSTEMID",
    L"IDC_STATIC_RUNSW_PUSHTIME",
    L"IDC_STATIC_RUNSW_PUSHTIME_SEC",
    L"IDC_CHECK_CHSW_LOCK",
    L"IDC_STATIC_CH1",
    L"IDC_STATIC_CH2",
    L"IDC_STATIC_CH3",
    L"IDC_STATIC_CH4",
    L"IDC_STATIC_CH5",
    L"IDC_STATIC_CH6",
    L"IDC_STATIC_CH7",
    L"IDC_STATIC_CH8",
    L"IDC_STATIC_BYPASS",
    L"IDC_STATIC_RUN",
    L"IDC_STATIC_CH_LAMP",
    L"IDC_STATIC_CH_SWITCH",
    L"IDC_BUTTON_CH1_ONOFF",
    L"IDC_STATIC_CH_UNCONTROL",
    L"IDC_STATIC_CH_ONDELAY",
    L"IDC_STATIC_CH_OFFDELAY",
    L"IDC_STATIC_DC",
    L"IDC_RADIO_DC0",
    L"IDC_RADIO_DC1",
    L"IDC_RADIO_DC2",
    L"IDC_STATIC_IPADDR",
    L"IDC_STATIC_GATEWAY",
    L"IDC_STATIC_SUBNET",
    L"IDC_STATIC_MAC",
    L"IDC_BUTTON_NET_APPLY",
    // Firmware page
    L"IDC_PAGEUPDATE_HEADER",
    L"IDC_FIRMWARE_STATIC_INFO1",
    L"IDC_FIRMWARE_STATIC_INFO2",
    L"IDC_FIRMWARE_STATIC_UPDATE1",
    L"IDC_FIRMWARE_STATIC_UPDATE2",
    L"IDC_FIRMWARE_STATIC_UPDATE3",
    L"IDC_FIRMWARE_BUTTON_BROWSE",
    L"IDC_FIRMWARE_BUTTON_START",
    L"IDS_FILTER_FWFILE",
    L"IDS_FWMSG_FILE_ERROR",
    L"IDC_PROGRESS_FWPROC1",
    L"IDC_PROGRESS_FWPROC2",
    L"IDC_PROGRESS_FWPROC3",
    L"IDS_FWMSG_UPLOAD_COMPLETED",
};
