#!/usr/bin/env bash
# Compiles and links the Windows host with the mingw-w64 cross compiler against a stand-in for
# the application library (the host glue needs no Qt), then checks what the program imports.
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
cxx=$(command -v x86_64-w64-mingw32-g++-posix || command -v x86_64-w64-mingw32-g++ || true)
windres=$(command -v x86_64-w64-mingw32-windres || true)
if [[ -z $cxx || -z $windres ]]; then
  echo "SKIP: the mingw-w64 cross compiler is not installed (scripts/deps --test installs it)"
  exit 77
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
flags=(-std=c++20 -O1 -Wall -Wextra -Werror -Wno-unused-parameter -DUNICODE -D_UNICODE -I "$src/app")

printf '#define TOVIK_APP_BUILDING\n#include "app_entry.h"\nint tovik_app_main(int, char**) { return 0; }\n' \
  >"$out/stand_in.cpp"
"$cxx" "${flags[@]}" -shared -o "$out/app.dll" "$out/stand_in.cpp" -Wl,--out-implib,"$out/libapp.dll.a"
"$windres" -I "$src/host/windows" "$src/host/windows/TovikPOS.rc" -O coff -o "$out/resources.o"
"$cxx" "${flags[@]}" -mwindows -static-libgcc -static-libstdc++ -o "$out/TovikPOS.exe" "$src/host/main.cpp" \
  "$src"/host/windows/*.cpp "$out/resources.o" -L"$out" -lapp -ldwmapi -ladvapi32 -lole32

imports=$(x86_64-w64-mingw32-objdump -p "$out/TovikPOS.exe")
for want in app.dll tovik_app_main DwmSetWindowAttribute RegGetValueW CoInitializeEx AttachConsole; do
  grep -q "$want" <<<"$imports" || { echo "TovikPOS.exe does not import $want" >&2; exit 1; }
done
sections=$(x86_64-w64-mingw32-objdump -h "$out/TovikPOS.exe")
grep -q '\.rsrc' <<<"$sections" || { echo "no resources in TovikPOS.exe" >&2; exit 1; }
echo "Windows host: compiled, linked and importing what it should"
