#!/usr/bin/env bash
# The throwaway Wine prefix of the Windows tests.
#   wine_prefix.sh create DIR FIRST LAST   a new prefix in DIR whose ports COM<FIRST>..COM<LAST>
#                                          lead to DIR/ports/comN, a link each test points at its
#                                          own pseudo-terminal, and a virtual X display for its
#                                          windows, whose number is in DIR/display
#   wine_prefix.sh remove DIR              ends the prefix's wineserver and display and deletes it
# The ports are announced through Wine's port table, so its mount manager lists them in
# HARDWARE\DEVICEMAP\SERIALCOMM and links dosdevices/comN to DIR/ports/comN each time it starts.
set -euo pipefail
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
action=$1
export WINEPREFIX=$2
case $action in
create)
    first=$3 last=$4
    if [ -d "$WINEPREFIX" ]; then
        "$0" remove "$WINEPREFIX"
    fi
    start=$(date +%s%N)
    # The display comes first: the prefix's desktop takes the display its first program had.
    # It outlives this script (and ends by itself after 20 minutes should the removal never
    # come); it must not hold CTest's output pipe open.
    mkdir -p "$WINEPREFIX"
    timeout 1200 Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WINEPREFIX/display" \
        </dev/null >/dev/null 2>&1 &
    echo $! >"$WINEPREFIX/display.pid"
    for _ in $(seq 100); do
        [ -s "$WINEPREFIX/display" ] && break
        sleep 0.1
    done
    [ -s "$WINEPREFIX/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
    export DISPLAY=:$(cat "$WINEPREFIX/display")
    wineboot -i >/dev/null 2>&1
    echo "wineboot: $((($(date +%s%N) - start) / 1000000)) ms"
    mkdir -p "$WINEPREFIX/ports"
    table=$WINEPREFIX/ports.reg
    {
        printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\r\n'
        for ((n = first; n <= last; n++)); do
            printf '"COM%d"="%s"\r\n' "$n" "$WINEPREFIX/ports/com$n"
        done
    } >"$table"
    wine regedit /S "$(winepath -w "$table")" >/dev/null 2>&1
    # Restart the server so that the mount manager takes the table in, and keep it running for
    # the tests (a minute past the last program at most, should the removal never come).
    # The server outlives this script: it must not hold CTest's output pipe open.
    wineserver -k >/dev/null 2>&1 || true
    wineserver -p60 </dev/null >/dev/null 2>&1
    wine cmd /c exit </dev/null >/dev/null 2>&1
    echo "prefix ready: $((($(date +%s%N) - start) / 1000000)) ms"
    ;;
remove)
    wineserver -k 2>/dev/null || true
    [ -f "$WINEPREFIX/display.pid" ] && kill "$(cat "$WINEPREFIX/display.pid")" 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    ;;
*)
    echo "usage: $0 create DIR FIRST LAST | remove DIR" >&2
    exit 2
    ;;
esac
