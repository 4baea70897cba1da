#!/bin/bash
# Builds plugins as an author outside the project would, with nothing but
# the installed kit: installs the kit from the build into a prefix, builds
# the template with CMake, the example with the README's C line and a C++
# plugin with the README's C++ line, and checks each library's shape.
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

# A C++ plugin, with the README's line.
cp "$sources/naive_plugin.cpp" "$out/"
(cd "$out" &&
    i686-w64-mingw32-g++ -std=c++17 -shared -O2 -static -I"$kit/include" \
        -o plugins/NaivePlugin.dll naive_plugin.cpp "$kit/lib/corvane/plugin.def" -luser32 -lgdi32)

# Each: a 32-bit library exporting DllGetObject alone, undecorated, and
# needing no mingw DLL.
for library in TemplatePlugin LabelPlugin NaivePlugin; do
    dump=$(i686-w64-mingw32-objdump -p "$out/plugins/$library.dll")
    grep -q "file format pei-i386" <<<"$dump" || fail "$library.dll is not a 32-bit PE"
    names=$(awk '/\[Ordinal\/Name Pointer\] Table/{on=1;next} on && /^[[:space:]]*\[/{print $3} on && !/^[[:space:]]*\[/{on=0}' <<<"$dump")
    [ "$names" = "DllGetObject" ] || fail "$library.dll exports differ:"$'\n'"$names"
    for dll in libgcc_s_dw2-1.dll libstdc++-6.dll libwinpthread-1.dll; do
        ! grep -qi "DLL Name: $dll" <<<"$dump" || fail "$library.dll needs $dll"
    done
done
echo "built outside: $(ls "$out/plugins" | tr '\n' ' ')"
