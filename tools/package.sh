#!/usr/bin/env bash
# Builds the Debian package: installs what is missing, builds the programs without the tests in
# build-package/ for /usr, and makes build-package/stbflash_VERSION_amd64.deb with CPack. Its
# run-time dependencies come from the programs' shared libraries (dpkg-shlibdeps).
# Install it with: sudo apt install ./build-package/stbflash_*.deb
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh"
build=$top/build-package
# Through build.sh: CMAKE_BUILD_PARALLEL_LEVEL compile jobs (default one per core), and ccache.
"$top/tools/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DSTBFLASH_BUILD_TESTS=OFF
rm -f "$build"/stbflash_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/stbflash_*.deb
