#!/usr/bin/env bash
# Installs what is missing, builds SQLite and libpq for Windows from Debian's sources (once:
# tools/windows-libraries.sh keeps them), cross-builds stbflash.exe, stbflash-wizard.exe,
# stbflash-station.exe and the Windows test programs with MinGW-w64 into build-windows/, and
# writes build-windows/stbflash-windows.zip (the programs and their README, for use without
# installing) and the installer build-windows/stbflash-VERSION.msi.
# Usage: tools/build-windows.sh [extra cmake arguments...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh"
"$top/tools/setup.sh" "$top/tools/windows-packages.txt"
dir=$top/build-windows
mkdir -p "$dir"
libraries=$("$top/tools/windows-libraries.sh" "$dir")
# -O2: at -O3 GCC 12 warns falsely of overlapping copies inside std::string.
"$top/tools/build.sh" build-windows -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" -DSTBFLASH_WERROR=ON \
    -DSTBFLASH_WINDOWS_LIBRARIES="$libraries" "$@"
stage=$dir/zip
rm -rf "$stage" "$dir/stbflash-windows.zip"
mkdir -p "$stage"
x86_64-w64-mingw32-strip -o "$stage/stbflash.exe" "$dir/cli/stbflash.exe"
x86_64-w64-mingw32-strip -o "$stage/stbflash-wizard.exe" "$dir/ui/win32/stbflash-wizard.exe"
x86_64-w64-mingw32-strip -o "$stage/stbflash-station.exe" "$dir/ui/win32/stbflash-station.exe"
# Windows' Notepad of old wants CRLF line ends.
sed 's/$/\r/' "$top/tools/windows-readme.txt" >"$stage/README.txt"
(cd "$stage" && zip -q -X "$dir/stbflash-windows.zip" stbflash.exe stbflash-wizard.exe \
    stbflash-station.exe README.txt)
echo "Wrote $dir/stbflash-windows.zip"

# The installer, of the zip's files.
version=$(sed -n 's/^project(stbflash VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
"$top/tools/windows-msi.sh" "$stage" "$version" "$dir/stbflash-$version.msi"
echo "Wrote $dir/stbflash-$version.msi"
