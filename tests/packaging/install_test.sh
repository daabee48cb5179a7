#!/usr/bin/env bash
# Installs the build tree into a staging folder as a package would (DESTDIR), checks that
# everything a desktop and a shell look for is there, and that the installed programs run: their
# versions, and the README's walk-through with the installed programs and examples.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=${1:?usage: install_test.sh BUILD_DIR SOURCE_DIR}
source_dir=${2:?usage: install_test.sh BUILD_DIR SOURCE_DIR}
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/stbflash-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The prefix the build was configured for, which the programs name in their help.
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
root=$work/root
DESTDIR=$root cmake --install "$build" >"$work/install.log"
top=$root$prefix

failed=0
for path in \
    bin/stbflash bin/stbflash-wizard bin/stbflash-station bin/stbsim \
    share/applications/org.stbflash.{wizard,station}.desktop \
    share/metainfo/org.stbflash.{wizard,station}.metainfo.xml \
    share/icons/hicolor/scalable/apps/stbflash.svg \
    share/icons/hicolor/{16x16,24x24,32x32,48x48,64x64,128x128,256x256}/apps/stbflash.png \
    share/man/man1/{stbflash,stbflash-wizard,stbflash-station,stbsim}.1.gz \
    share/bash-completion/completions/{stbflash,stbflash-wizard,stbflash-station,stbsim} \
    share/doc/stbflash/README.md share/doc/stbflash/layout.md \
    share/doc/stbflash/examples/newer.json; do
    [ -s "$top/$path" ] || { echo "not installed: $prefix/$path"; failed=1; }
done
# Every PNG is the size its folder names.
for png in "$top"/share/icons/hicolor/*x*/apps/stbflash.png; do
    size=$(basename "$(dirname "$(dirname "$png")")")
    got=$(od -An -tu1 -j16 -N8 "$png" | awk '{ printf "%dx%d", $3 * 256 + $4, $7 * 256 + $8 }')
    [ "$got" = "$size" ] || { echo "$png is $got"; failed=1; }
done
# Each desktop entry starts a program that is installed, with an icon that is.
for entry in "$top"/share/applications/org.stbflash.*.desktop; do
    exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
    icon_name=$(sed -n 's/^Icon=//p' "$entry")
    [ -x "$top/bin/$exec_name" ] || { echo "Exec=$exec_name is not installed"; failed=1; }
    [ -f "$top/share/icons/hicolor/scalable/apps/$icon_name.svg" ] ||
        { echo "Icon=$icon_name is not installed"; failed=1; }
done

# The installed programs name the version of the build they came from; the windows' need no
# display.
built=$("$build/cli/stbflash" --version)
[[ $built == "stbflash "[0-9]* ]] || { echo "stbflash --version says \"$built\""; failed=1; }
installed=$("$top/bin/stbflash" --version)
[ "$installed" = "$built" ] || { echo "installed: \"$installed\", built: \"$built\""; failed=1; }
for window in stbflash-wizard stbflash-station; do
    said=$(env -u DISPLAY -u WAYLAND_DISPLAY "$top/bin/$window" --version)
    [ "$said" = "$window ${built#stbflash }" ] || { echo "$window --version says \"$said\""; failed=1; }
done
"$top/bin/stbflash" pack --help | grep -Fq "$prefix/share/doc/stbflash/layout.md" ||
    { echo "pack --help does not point to the installed layout.md"; failed=1; }
[ $failed -eq 0 ] || exit 1

PATH=$top/bin:$PATH "$here/readme_walkthrough.sh" "$source_dir/README.md" \
    "$top/share/doc/stbflash/examples"
