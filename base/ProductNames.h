#pragma once
// The names the program is known by on a PC: its company's and its own, as its registry key
// and its folder of local data carry them. (The setup program and the Windows Installer
// package write the same names in their own languages.) Macros, so that the names join other
// literals into one.
#define TAVRO_COMPANY_NAME L"Harlun Electronics"
#define TAVRO_PRODUCT_KEY_NAME L"TavroUtility"
// Below HKEY_LOCAL_MACHINE: the program's one key.
#define TAVRO_PRODUCT_KEY L"SOFTWARE\\" TAVRO_COMPANY_NAME L"\\" TAVRO_PRODUCT_KEY_NAME
