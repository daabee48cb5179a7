#!/usr/bin/env bash
# Makes the Windows installer of packaging/msi/stbflash.wxs with wixl from a folder holding the
# three programs and README.txt, with the Start-menu entries' icon drawn from the project's.
# Usage: tools/windows-msi.sh FOLDER VERSION OUTPUT.msi
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
stage=$1 version=$2 msi=$3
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
