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

# The installer: the zip's files and the icon of the Start-menu entries.
version=$(sed -n 's/^project(stbflash VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
msi=$dir/stbflash-$version.msi
for size in 16 32 48 256; do
    rsvg-convert -w $size -h $size "$top/packaging/icons/stbflash.svg" -o "$stage/icon-$size.png"
done
icotool -c -o "$stage/stbflash.ico" "$stage"/icon-{16,32,48}.png -r "$stage/icon-256.png"
# An MSI's version is numbers only (1.1.03 is 1.1.3); its product code is one per version, a
# name-based UUID of it, so that rebuilding a version makes the same package.
msi_version=$(echo "$version" | sed -E 's/(^|\.)0+([0-9])/\1\2/g')
hash=$(printf 'stbflash product %s' "$msi_version" | sha1sum)
product_code=$(printf '%s-%s-5%s-%x%s-%s' "${hash:0:8}" "${hash:8:4}" "${hash:13:3}" \
    $((0x${hash:16:1} & 0x3 | 0x8)) "${hash:17:3}" "${hash:20:12}" | tr a-f A-F)
rm -f "$msi"
(cd "$stage" && wixl -a x64 -D Version="$msi_version" -D ProductCode="$product_code" \
    -o "$msi" "$top/packaging/msi/stbflash.wxs")
# wixl knows no Environment element: the installation folder goes on the system PATH on install
# and off it on removal through the table and actions msiexec knows.
{
    printf 'Environment\tName\tValue\tComponent_\ns72\tl255\tL255\ts72\nEnvironment\tEnvironment\n'
    printf '%s\t%s\t%s\t%s\n' SystemPath '=-*PATH' '[~];[INSTALLDIR]' Programs
} >"$stage/Environment.idt"
msibuild "$msi" -i "$stage/Environment.idt" \
    -q "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('RemoveEnvironmentStrings', 3300)" \
    -q "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('WriteEnvironmentStrings', 5200)"
echo "Wrote $msi"
