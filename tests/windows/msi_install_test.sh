#!/usr/bin/env bash
# The installer under Wine, in a fresh prefix of its own: msiexec /i /qn puts the three programs
# and the README in Program Files, the installation folder on the system PATH, Start-menu
# entries for the two window programs and an uninstall entry; the installed stbflash.exe answers
# from its installed path and through PATH, the installed wizard starts on its first page; a
# newer package (made by MSI_SCRIPT of the same files) replaces it in place; then msiexec /x
# removes all of it.
# Usage: msi_install_test.sh MSI WIZARD_DRIVER_EXE WINE_PREFIX_SCRIPT PREFIX_DIR MSI_SCRIPT FILES
set -euo pipefail
msi=$1 driver=$2 prefix_script=$3 msi_script=$5 files=$6
export WINEPREFIX=$4 WINEDEBUG=-all
fail() {
    echo "FAILED: $*" >&2
    exit 1
}
# The prefix needs no COM port; 55 is a number no other case takes.
"$prefix_script" create "$WINEPREFIX" 55 55 >/dev/null
trap '"$prefix_script" remove "$WINEPREFIX"' EXIT
DISPLAY=:$(cat "$WINEPREFIX/display")
export DISPLAY
folder=$WINEPREFIX/drive_c/Program\ Files/stbflash
installed='C:\Program Files\stbflash'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
path_key='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'
uninstall_entries() {
    wine reg query "$uninstall_key" /s | tr -d '\r' | grep -c 'DisplayName.*REG_SZ.*stbflash$' || true
}
menu_entries() {
    find "$WINEPREFIX/drive_c" -path '*/Start Menu/Programs/stbflash/*.lnk' -printf '%f\n' | sort
}

wine msiexec /i "Z:$msi" /qn || fail "msiexec /i ended with $?"
for file in stbflash.exe stbflash-wizard.exe stbflash-station.exe README.txt; do
    [ -f "$folder/$file" ] || fail "$file is not in Program Files"
done
version=$(wine "$installed\\stbflash.exe" --version | tr -d '\r')
[[ $version == "stbflash "* ]] || fail "the installed stbflash.exe says \"$version\""
# A new Command Prompt finds it through the system PATH.
through_path=$(wine cmd /c stbflash --version | tr -d '\r')
[ "$through_path" = "$version" ] || fail "stbflash through PATH says \"$through_path\""
entries=$(menu_entries)
[ "$entries" = $'stbflash Station.lnk\nstbflash Wizard.lnk' ] ||
    fail "the Start-menu entries are: $entries"
[ "$(uninstall_entries)" = 1 ] || fail "$(uninstall_entries) uninstall entries"
printf 'page 0\nprint 0\npress cancel\nended\n' >"$WINEPREFIX/wizard-steps.txt"
wizard=$(wine "$driver" "$installed\\stbflash-wizard.exe" "Z:$WINEPREFIX/wizard-steps.txt" |
    tr -d '\r') || fail "the installed wizard did not start: $wizard"
grep -q $'^exit\t0$' <<<"$wizard" || fail "the installed wizard: $wizard"

# A newer version installs over it: one entry, of the newer version, and PATH names it once.
newer=$WINEPREFIX/newer
cp -r "$files" "$newer"
"$msi_script" "$newer" 99.0.0 "$newer/stbflash-99.0.0.msi" >/dev/null
wine msiexec /i "Z:$newer/stbflash-99.0.0.msi" /qn || fail "msiexec /i of the newer ended with $?"
[ "$(uninstall_entries)" = 1 ] || fail "$(uninstall_entries) uninstall entries after the upgrade"
wine reg query "$uninstall_key" /s | tr -d '\r' | grep -q 'DisplayVersion.*REG_SZ.*99\.0\.0$' ||
    fail "the uninstall entry is not the newer version's"
[ -f "$folder/stbflash.exe" ] || fail "the upgrade left no stbflash.exe"
[ "$(wine reg query "$path_key" /v PATH | grep -o 'stbflash' | wc -l)" = 1 ] ||
    fail "PATH after the upgrade: $(wine reg query "$path_key" /v PATH)"

wine msiexec /x "Z:$newer/stbflash-99.0.0.msi" /qn || fail "msiexec /x ended with $?"
[ ! -e "$folder" ] || fail "Program Files still holds: $(ls "$folder")"
[ -z "$(menu_entries)" ] || fail "Start-menu entries are left: $(menu_entries)"
! wine reg query "$path_key" /v PATH | grep -qi stbflash || fail "PATH still names stbflash"
[ "$(uninstall_entries)" = 0 ] || fail "the uninstall entry is left"
echo "installed, started and removed: $version"
