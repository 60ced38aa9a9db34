#pragma once
// Whether the Windows tests run under Wine, which lacks some of what Windows
// keeps (access lists on files, among others): such a test checks what Wine
// does keep there and the whole of it on Windows.

#include <windows.h>

inline bool underWine()
{
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}
