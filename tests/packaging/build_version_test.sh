#!/usr/bin/env bash
# The build's version from packaging/build_info.cmake, for each state a source tree can be in:
# no git, a git checkout before its first release tag, on a tag, commits after it, uncommitted
# changes, and a tree without git of its own inside another repository.
# Usage: build_version_test.sh BUILD_INFO_CMAKE TEMPLATE
set -euo pipefail
script=${1:?usage: build_version_test.sh BUILD_INFO_CMAKE TEMPLATE}
template=${2:?usage: build_version_test.sh BUILD_INFO_CMAKE TEMPLATE}
work=$(mktemp -d "${TMPDIR:-/tmp}/stbflash-version.XXXXXX")
trap 'rm -rf "$work"' EXIT
export GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t@t GIT_COMMITTER_NAME=t GIT_COMMITTER_EMAIL=t@t
git() { command git -c init.defaultBranch=main -c advice.detachedHead=false "$@"; }

version_of() {  # SOURCE_DIR: the version the header names
    cmake -DSOURCE_DIR="$1" -DOUTPUT="$work/build_info.h" -DTEMPLATE="$template" \
        -DPROJECT_VERSION=1.2.3 -DINSTALLED_DOC_DIR=/usr/share/doc/stbflash -P "$script"
    sed -n 's/.*BUILD_VERSION = "\(.*\)";/\1/p' "$work/build_info.h"
}
failed=0
expect() {  # CASE SOURCE_DIR PATTERN (an extended regular expression of the whole version)
    local got
    got=$(version_of "$2")
    [[ $got =~ ^$3$ ]] || { echo "$1: got \"$got\", expected /$3/"; failed=1; }
}

tree=$work/tree
mkdir -p "$tree"
echo one >"$tree/file"
expect "no git" "$tree" "1\.2\.3"
git -C "$tree" init -q
git -C "$tree" add file
git -C "$tree" commit -qm one
expect "before the first tag" "$tree" "1\.2\.3-g[0-9a-f]{7,}"
git -C "$tree" tag v2.0.0
expect "on a release tag" "$tree" "2\.0\.0"
git -C "$tree" tag not-a-release
echo two >"$tree/file"
expect "uncommitted changes" "$tree" "2\.0\.0-dirty"
git -C "$tree" commit -qam two
expect "a commit after the tag" "$tree" "2\.0\.0-1-g[0-9a-f]{7,}"
mkdir -p "$tree/unpacked"
expect "a tree inside another repository" "$tree/unpacked" "1\.2\.3"
exit $failed
