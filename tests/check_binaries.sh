#!/bin/bash
# corvane.exe is a 32-bit GUI program that imports Brisel.dll (also for
# RegisterClass, WndProc and SwitchToThisWindow, which the shell's code calls
# by Brisel* names and user32 partly has too), exports DllRegisterServer and
# the functions for plugins (eight, and two of the second revision) under their undecorated names (and nothing
# else) and needs no mingw DLL;
# Brisel.dll exports the sixteen helpers under undecorated names; WindowNotices.dll
# exports its two hook procedures and needs nothing but kernel32 and user32.
set -euo pipefail
objdump=$1
bin=$2
fail() { echo "FAIL: $*"; exit 1; }

exe=$("$objdump" -p "$bin/corvane.exe")
grep -q "file format pei-i386" <<<"$exe" || fail "corvane.exe is not a 32-bit PE"
grep -Eq "^Subsystem[[:space:]]+0*2[[:space:]]" <<<"$exe" || fail "corvane.exe is not a GUI program"
grep -q "DLL Name: Brisel.dll" <<<"$exe" || fail "corvane.exe does not import Brisel.dll"
for dll in libgcc_s_dw2-1.dll libstdc++-6.dll libwinpthread-1.dll; do
    ! grep -qi "DLL Name: $dll" <<<"$exe" || fail "corvane.exe needs $dll"
done
exe_exports=$(awk '/\[Ordinal\/Name Pointer\] Table/{on=1;next} on && /^[ \t]*\[/{print $3} on && !/^[ \t]*\[/{on=0}' <<<"$exe")
expected_exe=$(printf '%s\n' DllRegisterServer GetShellList GetShellTree ShellCloseHost ShellLoadPlugin \
    ShellOpenHost ShellRegister ShellUnloadPlugin ShellUnregister ShellGetVersion ShellTrackMenu \
    ShellLoadPluginLibrary ShellGetPluginKey ShellMovePlugin ShellLoadPluginW \
    ShellLoadPluginLibraryW | sort)
[ "$(sort <<<"$exe_exports")" = "$expected_exe" ] || fail "corvane.exe exports differ:"$'\n'"$exe_exports"
# Its own: ole32's and shell32's import libraries hold a DllRegisterServer too.
exe_imports=$(awk '/DLL Name:/{on=1;next} /The Export Tables/{on=0} on' <<<"$exe")
! grep -qw "DllRegisterServer" <<<"$exe_imports" || fail "corvane.exe exports an imported DllRegisterServer"
brisel_imports=$(awk '/DLL Name: Brisel.dll/{on=1;next} /DLL Name:/{on=0} on' <<<"$exe")
for name in RegisterClass WndProc SwitchToThisWindow; do
    grep -qw "$name" <<<"$brisel_imports" || fail "$name is not taken from Brisel.dll"
done

dll=$("$objdump" -p "$bin/Brisel.dll")
exports=$(awk '/\[Ordinal\/Name Pointer\] Table/{on=1;next} on && /^[[:space:]]*\[/{print $3} on && !/^[[:space:]]*\[/{on=0}' <<<"$dll" | sort)
expected=$(printf '%s\n' AllocString CheckedWCStoMBCS FreeString GetHotKeyForFile GetIconForFile \
    GetWindowIcon RegGetValueDW RegGetValueSZ RegisterClass SwitchToThisWindow WndProc \
    AllocWideString FreeWideString AllocAnsiString GetHotKeyForFileW GetIconForFileW | sort)
[ "$exports" = "$expected" ] || fail "Brisel.dll exports differ:"$'\n'"$exports"
for dll_name in libgcc_s_dw2-1.dll libstdc++-6.dll libwinpthread-1.dll; do
    ! grep -qi "DLL Name: $dll_name" <<<"$dll" || fail "Brisel.dll needs $dll_name"
done
# Varnet.dll exports DllGetPluginHost and LabelPlugin.dll DllGetObject, each
# alone and undecorated; both stand alone (no mingw DLL, no Brisel.dll).
for pair in Varnet.dll:DllGetPluginHost LabelPlugin.dll:DllGetObject; do
    library=${pair%%:*}
    dump=$("$objdump" -p "$bin/$library")
    grep -q "file format pei-i386" <<<"$dump" || fail "$library is not a 32-bit PE"
    names=$(awk '/\[Ordinal\/Name Pointer\] Table/{on=1;next} on && /^[[:space:]]*\[/{print $3} on && !/^[[:space:]]*\[/{on=0}' <<<"$dump")
    [ "$names" = "${pair#*:}" ] || fail "$library exports differ:"$'\n'"$names"
    for dll_name in libgcc_s_dw2-1.dll libstdc++-6.dll libwinpthread-1.dll Brisel.dll; do
        ! grep -qi "DLL Name: $dll_name" <<<"$dump" || fail "$library needs $dll_name"
    done
done
# WindowNotices.dll exports its two hook procedures, undecorated, and needs
# nothing but kernel32 and user32: it runs inside every program.
dump=$("$objdump" -p "$bin/WindowNotices.dll")
grep -q "file format pei-i386" <<<"$dump" || fail "WindowNotices.dll is not a 32-bit PE"
names=$(awk '/\[Ordinal\/Name Pointer\] Table/{on=1;next} on && /^[[:space:]]*\[/{print $3} on && !/^[[:space:]]*\[/{on=0}' <<<"$dump" | sort)
[ "$names" = "$(printf '%s\n' WindowNoticeCbt WindowNoticeMessages)" ] ||
    fail "WindowNotices.dll exports differ:"$'\n'"$names"
needed=$(awk '/DLL Name:/{print toupper($3)}' <<<"$dump" | sort | tr '\n' ' ')
[ "$needed" = "KERNEL32.DLL USER32.DLL " ] || fail "WindowNotices.dll needs $needed"
echo "binaries ok"
