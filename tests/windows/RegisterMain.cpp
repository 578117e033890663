// A windowless Windows program that handles "/register" and "/adminoption"
// like the real program's entry, with the real registry behind it. The build
// checks that the routine and the Windows backend compile for Windows.
#include "app/ShellRegistration.h"

#include <windows.h>
#include <shellapi.h>

#include <iterator>

int main()
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    const std::wstring firstArgument = argv && argc > 1 ? argv[1] : L"";
    if (argv)
        LocalFree(argv);

    wchar_t path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
    const std::wstring programPath(path, length);

    const RegistrationRoad road = SystemRegistrationRoad(firstArgument);
    if (road == RegistrationRoad::Window)
        return 2; // this check program has no window
    return FollowRegistrationRoad(road, programPath, [](const std::wstring& text) {
        MessageBoxW(nullptr, text.c_str(), ApplicationErrorCaption.c_str(), MB_OK | MB_ICONERROR);
    });
}
