// Sets the user's wallpaper as a program does, through the platform, which
// stores it and tells every top-level window: set_wallpaper PATH.
#include <windows.h>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    wchar_t path[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, argv[1], -1, path, MAX_PATH) == 0) return 2;
    return SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, path,
                                 SPIF_UPDATEINIFILE | SPIF_SENDCHANGE)
               ? 0
               : 1;
}
