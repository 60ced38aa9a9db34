// VelnorVPN.exe's resources as Windows reads them, from a program that links
// the same resource script: the version record's fixed and text values, the
// icon 101 (also as a window's class icon) and the manifest's rights, DPI
// awareness and compatibility.
#include "platform/runner_start.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Reads resources from the running test executable itself, so each check covers what the linked
// script put into it. Two helpers hand out bytes or text and report a failed lookup as an empty
// value or "<missing>", which the tests then compare or assert on. The last test instead registers
// a window class and watches its icon slots before and after the program's icon is applied.
std::vector<unsigned char> ownVersionRecord()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A path that does not fit returns MAX_PATH and is cut short, so it counts as a failure just
    // like 0.
    if (length == 0 || length >= MAX_PATH)
        return {};
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    std::vector<unsigned char> record(size);
    // The size is tested first, so an empty buffer is never passed on to be filled.
    if (size == 0 || !GetFileVersionInfoW(path, 0, size, record.data()))
        return {};
    return record;
}

std::wstring text(std::vector<unsigned char> &record, const wchar_t *name)
{
    void *value = nullptr;
    UINT length = 0;
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904e4\\") + name;
    // The zero check also keeps length - 1 below from wrapping around.
    if (!VerQueryValueW(record.data(), key.c_str(), &value, &length) || length == 0)
        return L"<missing>";
    // The length counts the terminating null: "VelnorVPN" reports 10 and gives 9 characters. The
    // value points into the record, so it is copied out here.
    return std::wstring(static_cast<const wchar_t *>(value), length - 1);
}

std::string resourceText(LPCWSTR type, LPCWSTR name)
{
    HRSRC found = FindResourceW(nullptr, name, type);
    if (!found)
        return {};
    HGLOBAL loaded = LoadResource(nullptr, found);
    const char *bytes = static_cast<const char *>(LockResource(loaded));
    // Resource bytes carry no terminator, so the length has to come from SizeofResource.
    return bytes ? std::string(bytes, SizeofResource(nullptr, found)) : std::string();
}

} // namespace

TEST(RunnerResources, VersionRecord)
{
    std::vector<unsigned char> record = ownVersionRecord();
    ASSERT_FALSE(record.empty());
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT size = 0;
    // The root block's pointer leads into the record, which must outlive each use of it.
    ASSERT_TRUE(VerQueryValueW(record.data(), L"\\", reinterpret_cast<void **>(&fixed), &size));
    ASSERT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, (4u << 16) | 2u);
    // Each field has 16 bits. The build number 2026102202 is 30915 * 65536 + 56762, so only 56762
    // remains here.
    EXPECT_EQ(fixed->dwFileVersionLS, (4u << 16) | 56762u);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    const std::vector<std::pair<const wchar_t *, const wchar_t *>> texts = {
        {L"FileDescription", L"Velnor VPN"},     {L"ProductName", L"Velnor VPN"},
        {L"InternalName", L"VelnorVPN"},         {L"OriginalFilename", L"VelnorVPN.exe"},
        {L"FileVersion", L"4.2.4+2026102202"},   {L"ProductVersion", L"4.2.4+2026102202"},
    };
    for (const auto &[name, expected] : texts)
        EXPECT_EQ(text(record, name), expected) << std::string(name, name + wcslen(name));
}

TEST(RunnerResources, IconAndManifest)
{
    EXPECT_NE(FindResourceW(nullptr, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */), nullptr);
    EXPECT_NE(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101)), nullptr);

    const std::string manifest = resourceText(MAKEINTRESOURCEW(24) /* RT_MANIFEST */, MAKEINTRESOURCEW(1));
    ASSERT_FALSE(manifest.empty());
    // This is a search of the raw bytes, so a change of quoting or spacing in the manifest fails
    // it too.
    EXPECT_NE(manifest.find(R"(requestedExecutionLevel level="asInvoker")"), std::string::npos);
    EXPECT_NE(manifest.find(">PerMonitorV2<"), std::string::npos);
    EXPECT_NE(manifest.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"), std::string::npos) << "Windows 10";
}

// The host window's class takes icon 101 in both sizes, as the program does
// with its window.
TEST(RunnerResources, IconBecomesTheWindowClassIcon)
{
    // Zeroed, so the class starts without icons and the check before applyProgramIcon means
    // something.
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"VelnorIconTestWindow";
    ASSERT_NE(RegisterClassExW(&windowClass), 0);
    // A message-only window: the tests run without a display.
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"Velnor VPN", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  windowClass.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetClassLongPtrW(window, GCLP_HICON), 0u);
    EXPECT_TRUE(platform::applyProgramIcon(reinterpret_cast<std::uintptr_t>(window)));
    EXPECT_NE(GetClassLongPtrW(window, GCLP_HICON), 0u);
    EXPECT_NE(GetClassLongPtrW(window, GCLP_HICONSM), 0u);
    // The window goes first: a class cannot be unregistered while a window of it exists.
    DestroyWindow(window);
    UnregisterClassW(windowClass.lpszClassName, windowClass.hInstance);
}
