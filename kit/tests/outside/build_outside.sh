#!/bin/bash
# Builds plugins as an author outside the project would, with nothing but
# the installed kit: installs the kit from the build into a prefix, builds
# the template with CMake, the example with the README's C line and two C++
# plugins with the README's C++ line, and checks each library's shape; the
# C header compiles as C90 without a warning under -pedantic, a build that
# names no type is optimised, and the Visual C++ import library made from
# the kit's corvane.def binds the exports' names (with clang and lld-link
# standing in for Visual C++, where they are installed).
#   build_outside.sh <project build dir> <folder of naive_plugin.cpp> <out dir>
set -euo pipefail
build=$(realpath "$1")
sources=$(realpath "$2")
out=$(realpath -m "$3")
fail() { echo "FAIL: $*"; exit 1; }

rm -rf "$out"
mkdir -p "$out/plugins"
kit=$out/kit

# The kit, installed.
cmake --install "$build" --component kit --prefix "$kit"
for file in include/kit/shell_api.h include/kit/corvane_plugin.h lib/corvane/plugin.def lib/corvane/plugin_msvc.def \
    lib/corvane/libcorvane.a lib/corvane/corvane.def lib/corvane/corvane_exports.c \
    lib/cmake/CorvaneKit/CorvaneKitConfig.cmake share/corvane/mingw-i686.cmake \
    share/corvane/template/CMakeLists.txt share/corvane/template/plugin.cpp \
    share/corvane/example/label_plugin.c share/corvane/example/label_plugin.def; do
    [ -f "$kit/$file" ] || fail "the installed kit has no $file"
done

# The template, copied out and built against the installed kit.
cp -r "$kit/share/corvane/template" "$out/template"
# Ninja where there is one (the project's own setup installs it; make may be missing).
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$out/template" -B "$out/template/build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$kit" -DCMAKE_TOOLCHAIN_FILE="$kit/share/corvane/mingw-i686.cmake" >/dev/null
cmake --build "$out/template/build" >/dev/null
cp "$out/template/build/TemplatePlugin.dll" "$out/plugins/"

# The example in C, from the installed kit.
(cd "$kit/share/corvane/example" &&
    i686-w64-mingw32-gcc -shared -O2 -I"$kit/include" -o "$out/plugins/LabelPlugin.dll" \
        label_plugin.c label_plugin.def -luser32 -lgdi32 -luxtheme)

# C++ plugins, with the README's line.
for plugin in naive_plugin:NaivePlugin window_menu:WindowMenu; do
    cp "$sources/${plugin%%:*}.cpp" "$out/"
    (cd "$out" &&
        i686-w64-mingw32-g++ -std=c++17 -shared -O2 -static -I"$kit/include" \
            -o "plugins/${plugin#*:}.dll" "${plugin%%:*}.cpp" "$kit/lib/corvane/plugin.def" \
            "$kit/lib/corvane/libcorvane.a" -luser32 -lgdi32)
done

# The C header is C90, and quiet under -pedantic.
printf '#include "kit/corvane_plugin.h"\nint main(void) { return 0; }\n' >"$out/c90.c"
i686-w64-mingw32-gcc -std=c90 -pedantic -Wall -Wextra -Werror -fsyntax-only -I"$kit/include" \
    "$out/c90.c" || fail "kit/corvane_plugin.h is not quiet C90 under -pedantic"

# The template built with no build type named is optimised.
cmake -S "$out/template" -B "$out/template/plain" "${generator[@]}" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    -DCMAKE_PREFIX_PATH="$kit" -DCMAKE_TOOLCHAIN_FILE="$kit/share/corvane/mingw-i686.cmake" >/dev/null
grep -q -- "-O2" "$out/template/plain/compile_commands.json" ||
    fail "the template builds without optimisation when no build type is named"

# Visual C++'s way to the import library (corvane.def and its stand-ins),
# and a plugin linked with it that calls two exports by name.
if command -v clang >/dev/null && command -v lld-link >/dev/null; then
    msvc=$out/msvc
    mkdir -p "$msvc"
    clang --target=i686-pc-windows-msvc -O2 -c "$kit/lib/corvane/corvane_exports.c" -o "$msvc/corvane_exports.obj"
    (cd "$msvc" && lld-link /dll /noentry /machine:x86 /def:"$kit/lib/corvane/corvane.def" \
        corvane_exports.obj /out:corvane.exe >/dev/null)
    cat >"$msvc/caller.c" <<'CALLER'
long __stdcall ShellGetVersion(unsigned long* version, unsigned long* revision);
long __stdcall ShellGetPluginKey(void* plugin, char* buffer, long size);
int __stdcall _DllMainCRTStartup(void* module, unsigned long reason, void* reserved) {
    unsigned long version, revision;
    char key[260];
    (void)module; (void)reason; (void)reserved;
    return ShellGetVersion(&version, &revision) == 0 && ShellGetPluginKey(0, key, 260) != 0;
}
CALLER
    clang --target=i686-pc-windows-msvc -O2 -c "$msvc/caller.c" -o "$msvc/caller.obj"
    (cd "$msvc" && lld-link /dll /nodefaultlib /entry:_DllMainCRTStartup caller.obj corvane.lib \
        /out:caller.dll >/dev/null)
    imports=$(i686-w64-mingw32-objdump -p "$msvc/caller.dll")
    grep -q "DLL Name: corvane.exe" <<<"$imports" || fail "the Visual C++ import library names no corvane.exe"
    for name in ShellGetVersion ShellGetPluginKey; do
        grep -qE "[[:space:]]$name\$" <<<"$imports" || fail "the Visual C++ import library does not bind $name"
    done
else
    echo "no clang and lld-link: the Visual C++ import library is not tried"
fi

# Each: a 32-bit library exporting DllGetObject alone, undecorated, and
# needing no mingw DLL.
for library in TemplatePlugin LabelPlugin NaivePlugin WindowMenu; do
    dump=$(i686-w64-mingw32-objdump -p "$out/plugins/$library.dll")
    grep -q "file format pei-i386" <<<"$dump" || fail "$library.dll is not a 32-bit PE"
    names=$(awk '/\[Ordinal\/Name Pointer\] Table/{on=1;next} on && /^[[:space:]]*\[/{print $3} on && !/^[[:space:]]*\[/{on=0}' <<<"$dump")
    [ "$names" = "DllGetObject" ] || fail "$library.dll exports differ:"$'\n'"$names"
    for dll in libgcc_s_dw2-1.dll libstdc++-6.dll libwinpthread-1.dll; do
        ! grep -qi "DLL Name: $dll" <<<"$dump" || fail "$library.dll needs $dll"
    done
done
# The template and the window menu call the shell's exports by name, through
# the import library.
for library in TemplatePlugin WindowMenu; do
    dump=$(i686-w64-mingw32-objdump -p "$out/plugins/$library.dll")
    grep -q "DLL Name: corvane.exe" <<<"$dump" || fail "$library.dll does not import from corvane.exe"
done
echo "built outside: $(ls "$out/plugins" | tr '\n' ' ')"
