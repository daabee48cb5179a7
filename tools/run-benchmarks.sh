#!/usr/bin/env bash
# Builds the benchmarks and runs them all, then writes bench/RESULTS.md: the micro-benchmarks,
# the line-efficiency runs against the simulated receiver (paced at 115200 baud and unpaced, both
# boot-loader generations), the wizard's longest event-loop stall during an upgrade, a station
# of 8 and 16 paced receivers against one upgrade alone, and the host's wake-ups per reply on a
# quiet and on a loaded machine. Takes about twenty-two minutes, most of it the paced line.
# Usage: tools/run-benchmarks.sh; BEFORE_LINK_DRIVER=PATH adds wake-up rows of that older
# link_driver beside the current one's.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build_dir=build-bench
build=$top/$build_dir
results=$top/bench/RESULTS.md
baud=115200
# Traces and logs of the last run stay here for a look after a failed run.
work=$build/bench-work
rm -rf "$work"
mkdir -p "$work"
export QT_QPA_PLATFORM=offscreen

"$top/tools/build.sh" "$build_dir" -DSTBFLASH_BUILD_BENCH=ON
# The paced figures are reaction times of a fraction of a millisecond per block: a busy machine
# shows in them, so the load is recorded beside them.
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

stbsim=$build/sim/stbsim
stbflash=$build/cli/stbflash
line_bench=$build/bench/line_bench
link_driver=$build/bench/link_driver
image=$work/image-2m.abs
"$build/bench/make_bench_image" "$image"

# One micro-benchmark program as markdown rows: name, time per iteration, throughput.
micro_rows() {
    "$build/bench/$1" --benchmark_format=csv 2>/dev/null | awk -F, 'NR > 1 {
        gsub(/"/, "", $1)
        t = $4; unit = $5
        if (unit == "ns" && t >= 1e6) { t /= 1e6; unit = "ms" }
        else if (unit == "ns" && t >= 1e3) { t /= 1e3; unit = "us" }
        rate = ($6 == "") ? "—" : sprintf("%.2f GB/s", $6 / 1e9)
        if ($9 == "true") { rate = "error: " $10 }
        printf "| %s | %.3f %s | %s |\n", $1, t, unit, rate
    }'
}

# The line runs. Each writes one row to its own file; the paced ones run side by side, as each
# spends its time waiting on the line, and the unpaced ones one after the other, as each keeps a
# core busy. Arguments: row file, label, protocol, pace, extra line_bench options, host command.
line_run() {
    local row=$1 label=$2 protocol=$3 pace=$4 extra=$5
    shift 5
    # shellcheck disable=SC2086
    "$line_bench" --stbsim "$stbsim" --protocol "$protocol" --pace "$pace" --label "$label" \
        --work "$work" $extra -- "$@" >"$row" ||
        echo "| $label | $protocol | $pace | failed: see the logs in $work |" >"$row"
}

# line_run, in the background on a paced line.
start_run() {
    if (($4 > 0)); then
        line_run "$@" &
    else
        line_run "$@"
    fi
}

line_runs_for() {
    local protocol=$1 pace=$2
    local row=$work/row-$pace-$protocol
    start_run "$row-1" "upgrade allcode" "$protocol" "$pace" --plan-pauses \
        "$stbflash" upgrade --port {port} --type allcode "$image"
    start_run "$row-1v" "upgrade allcode --verify" "$protocol" "$pace" --plan-pauses \
        "$stbflash" upgrade --port {port} --type allcode --verify "$image"
    start_run "$row-2" "upgrade allcode + bootloader" "$protocol" "$pace" "" \
        "$stbflash" upgrade --port {port} --type "allcode + bootloader" "$image"
    start_run "$row-3" "dump" "$protocol" "$pace" "" \
        "$stbflash" dump --port {port} "$work/dump-$protocol-$pace.bin"
    start_run "$row-4" "link: download of the whole file" "$protocol" "$pace" "" \
        "$link_driver" --port {port} --download "$image"
    start_run "$row-5" "link: dump" "$protocol" "$pace" "" \
        "$link_driver" --port {port} --dump "$work/link-dump-$protocol-$pace.bin"
}

# The wizard's longest stall, on the paced line beside the paced line runs and on an unpaced one.
stall_bench=$build/bench/wizard_stall_bench
stall_run() {
    if [[ -x $stall_bench ]]; then
        "$stall_bench" --image "$image" --pace "$1" 2>>"$work/stall-$1.err" ||
            echo "not measured: $(grep wizard_stall_bench "$work/stall-$1.err" | tail -1)"
    else
        echo "not measured: the wizard is not built"
    fi
}

line_runs_for packet "$baud"
line_runs_for echo "$baud"
stall_run "$baud" >"$work/stall-paced.txt" &
wait
line_runs_for packet 0
line_runs_for echo 0
load_after_paced=$(cut -d' ' -f1-3 /proc/loadavg)

# The station: one upgrade alone, then 8 and 16 bays at once, then 16 with one faulted receiver.
station_bench=$build/bench/station_bench
station_run() {
    "$station_bench" --stbsim "$stbsim" --stbflash "$stbflash" --image "$image" --work "$work" \
        --pace "$baud" "$@" || true
}
station_alone=$(station_run --bays 0)
alone_s=$(printf '%s\n' "$station_alone" | awk -F'|' '{ print $4 + 0 }')
station_rows=$(printf '%s\n%s\n%s\n%s\n' "$station_alone" \
    "$(station_run --bays 8 --alone-s "$alone_s")" \
    "$(station_run --bays 16 --alone-s "$alone_s")" \
    "$(station_run --bays 16 --alone-s "$alone_s" --faulted)")
load_after_station=$(cut -d' ' -f1-3 /proc/loadavg)

# The host's wake-ups and turn per block: bulk transfers of link_driver on the paced line, alone
# and beside a busy process on every core.
wakeup_bench=$build/bench/wakeup_bench
wakeup_file=$work/wakeup-256k.bin
head -c 262144 "$image" >"$wakeup_file"
wakeup_rows() {
    local driver=$1 name=$2 busy protocol transfer file
    for busy in 0 "$(nproc)"; do
        for protocol in packet echo; do
            for transfer in download dump; do
                [[ $protocol == echo && $transfer == dump ]] && continue
                file=$wakeup_file
                [[ $transfer == dump ]] && file=$work/wakeup-dump-$name.bin
                "$wakeup_bench" --stbsim "$stbsim" --link-driver "$driver" --protocol "$protocol" \
                    --transfer "$transfer" --file "$file" --busy "$busy" --work "$work" \
                    --label "$name" ||
                    echo "| $name | $protocol $transfer | $busy | failed: see the logs in $work |"
            done
        done
    done
}
wakeup=$(
    [[ -n ${BEFORE_LINK_DRIVER:-} ]] && wakeup_rows "$BEFORE_LINK_DRIVER" before
    wakeup_rows "$link_driver" "$(git -C "$top" rev-parse --short HEAD)"
)
paced=$(cat "$work"/row-"$baud"-packet-* "$work"/row-"$baud"-echo-*)
unpaced=$(cat "$work"/row-0-packet-* "$work"/row-0-echo-*)

micro_crc=$(micro_rows crc32_bench)
micro_image=$(micro_rows image_check_bench)
micro_frame=$(micro_rows frame_bench)
micro_catalogue=$(micro_rows catalogue_bench)

# The targets, judged from the figures above.
verdict() { awk -v a="$1" -v b="$2" 'BEGIN { print (a + 0 <= b + 0) ? "met" : "**not met**" }'; }
stall_paced=$(cat "$work/stall-paced.txt")
stall_unpaced=$(stall_run 0)
stall_ms=$(printf '%s\n%s\n' "$stall_paced" "$stall_unpaced" |
    awk '$2 == "ms" { seen = 1; if ($1 + 0 > max) max = $1 + 0 } END { if (seen) print max }')
stall_verdict=$( [[ -n $stall_ms ]] && verdict "$stall_ms" 50 || echo "not measured")
judge_line() {
    awk -F'|' '
        function trim(text) { gsub(/^ +| +$/, "", text); return text }
        $2 ~ /upgrade|dump/ && $2 !~ /link/ && $13 !~ /[0-9]/ {
            printf "| %s (%s) | failed | not measured | — | not measured |\n", trim($2), trim($3)
        }
        $2 ~ /upgrade|dump/ && $2 !~ /link/ && $13 ~ /[0-9]/ {
            ratio = $13 + 0; cpu = $15 + 0
            printf "| %s (%s) | %.4f | %s | %.2f %% of a core | %s |\n", trim($2), trim($3),
                ratio, (ratio <= 1.02 ? "met" : "**not met**"), cpu, (cpu <= 2 ? "met" : "**not met**")
        }'
}
image_ms=$(printf '%s\n' "$micro_image" | awk -F'|' '/BrowseCheck/ { split($3, a, " "); print a[1] }')
catalogue_ms=$(printf '%s\n' "$micro_catalogue" | awk -F'|' '/ReadCatalogue/ { split($3, a, " "); print a[1] }')
choice_us=$(printf '%s\n' "$micro_catalogue" | awk -F'|' '/ChooseAmong/ { split($3, a, " "); print a[1] }')
crc_ours=$(printf '%s\n' "$micro_crc" | awk -F'|' '/Crc32Update\/4194304/ { split($4, a, " "); print a[1] }')
crc_ref=$(printf '%s\n' "$micro_crc" | awk -F'|' '/BoostCrcReference\/4194304/ { split($4, a, " "); print a[1] }')

# The checks after the burn, from a paced trace: the seconds from the end of the burn to the
# reboot, less the pause before it. Argument: the trace.
after_burn_s() {
    awk '$2 == "NOTE" && $3 == "burn" && $4 == "done" { burnt = $1 }
         $2 == "CMD" && $3 == "reboot" { reboot = $1 }
         END { if (burnt && reboot) printf "%.2f", (reboot - burnt - 50) / 1000; else print "—" }' "$1"
}
after_burn_rows() {
    local protocol quick readback
    for protocol in packet echo; do
        quick=$(after_burn_s "$work/$protocol-paced-upgrade-allcode.trace")
        readback=$(after_burn_s "$work/$protocol-paced-upgrade-allcode---verify.trace")
        awk -v p="$protocol" -v q="$quick" -v r="$readback" 'BEGIN {
            printf "| %s | %s | %s |\n", p, q, (q ~ /[0-9]/ && r ~ /[0-9]/) ? sprintf("%.2f", r - q) : "—"
        }'
    done
}

# The station soak's section is written by its own run (tests/soak), not here: it is kept.
soak_section=$(awk '/^## Station soak/ { keep = 1 } keep' "$results" 2>/dev/null || true)

line_header='| operation | generation | line (baud) | host→receiver bytes | receiver→host bytes | blocks | wire s | fixed pauses s | simulated burn s | limit s | elapsed s | elapsed / limit | host CPU s | CPU % of a core | CPU ms per MiB on the wire | excess ms per block | of the excess, simulator reaction s |
|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|'

{
    echo "# Benchmark results"
    echo
    echo "Written by \`tools/run-benchmarks.sh\` on $(date -u '+%Y-%m-%d %H:%M UTC'), commit"
    echo "$(git -C "$top" rev-parse --short HEAD), $(nproc) cores of"
    echo "$(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo); load average (1, 5, 15 min)"
    echo "$load_before before the paced runs, $load_after_paced after them. Run it on an otherwise"
    echo "idle machine: the paced figures are reaction times of a fraction of a millisecond a block."
    echo
    echo "## Targets"
    echo
    echo "| what | figure | target | verdict |"
    echo "|---|---|---|---|"
    echo "| image check of a 4 MiB image (Browse, from a file) | ${image_ms} ms | well under 20 ms | $(verdict "$image_ms" 20) |"
    echo "| a catalogue of 50 images of 4 MiB read and checked at start | ${catalogue_ms} ms | under 2000 ms | $(verdict "$catalogue_ms" 2000) |"
    echo "| a receiver's choice among those 50 images, per job | ${choice_us} us | no measurable time (under 1 ms) | $(verdict "$choice_us" 1000) |"
    echo "| \`Crc32Update\` over 4 MiB | ${crc_ours} GB/s against ${crc_ref} GB/s for Boost.CRC | at least the reference | $(verdict "$crc_ref" "$crc_ours") |"
    echo "| longest wizard event-loop stall during an upgrade | $stall_paced; $stall_unpaced | at most 50 ms | $stall_verdict |"
    echo
    echo "| paced operation | elapsed / limit | ≤ 1.02 | host CPU | ≤ 2 % |"
    echo "|---|---|---|---|---|"
    printf '%s\n' "$paced" | judge_line
    echo
    echo "## Line efficiency, paced at $baud baud"
    echo
    echo "$line_header"
    printf '%s\n' "$paced"
    echo
    echo "## The checks after the burn, paced at $baud baud"
    echo
    echo "From the \`upgrade allcode\` traces: the report check follows every burn; the read-back"
    echo "(\`--verify\`) reads back through the dump command every span that \"allcode\" wrote."
    echo
    echo "| generation | report check s | read-back s |"
    echo "|---|---|---|"
    after_burn_rows
    echo
    echo "## The system's own cost, unpaced"
    echo
    echo "The same runs on a line without pacing: the wire costs nothing, so what is left beyond the"
    echo "fixed pauses and the burn is the cost of the host, the pseudo-terminal and the simulator."
    echo
    echo "$line_header"
    printf '%s\n' "$unpaced"
    echo
    echo "## Station, paced at $baud baud"
    echo
    echo "Every bay upgrades its own simulated packet-protocol receiver with \"allcode\""
    echo "(\`stbflash station --once --json\`); the one alone is \`stbflash upgrade\` on one receiver."
    echo "A bay's time runs from the program's start to the bay's result line. Goals: the slowest"
    echo "good bay at most 1.03 × the one alone, host CPU at most 1 % of a core per bay. The"
    echo "faulted receiver drops 3 % and corrupts 2 % of its replies. Load average after: $load_after_station."
    echo
    echo "| run | bays | elapsed s | slowest good bay s | slowest / alone | ≤ 1.03 | host CPU s | CPU per bay, of a core | ≤ 1 % | faulted bay |"
    echo "|---|---|---|---|---|---|---|---|---|---|"
    printf '%s\n' "$station_rows"
    echo
    echo "## Wake-ups per reply, paced at $baud baud"
    echo
    echo "\`bench/wakeup_bench\`: \`link_driver\` (the command layer alone) downloads 256 KiB, or dumps"
    echo "the whole 2 MiB flash, against a fresh paced simulator, alone (busy 0) and beside a busy"
    echo "process on every core. Wake-ups are the host's voluntary context switches per block; its"
    echo "turn runs from the last byte of a block's reply landing to its next request reaching the"
    echo "receiver (for a dump, after each full block), from the simulator's trace."
    echo
    echo "| host | transfer | busy processes | blocks | wake-ups per block | turn median ms | turn p99 ms | turn worst ms |"
    echo "|---|---|---|---|---|---|---|---|"
    printf '%s\n' "$wakeup"
    echo
    echo "## Micro-benchmarks"
    echo
    echo "| benchmark | time per iteration | throughput |"
    echo "|---|---|---|"
    printf '%s\n%s\n%s\n%s\n' "$micro_crc" "$micro_image" "$micro_catalogue" "$micro_frame"
    echo
    echo "## How the figures are made"
    echo
    echo "- The simulator (\`stbsim --pace $baud --trace\`) delivers every byte 11 bits after the one"
    echo "  before it and records each byte both ways. The wire time is the bytes of both directions"
    echo "  × 11 / baud: both protocols wait for each reply before they send on, so the directions"
    echo "  do not overlap."
    echo "- Fixed pauses are the ones the protocols prescribe, counted from the commands in the trace:"
    echo "  100 ms before each handshake try, 100 ms before each echo-protocol command, 100 ms before"
    echo "  and after each chunk transfer of an upgrade plan and after each plan step, 5 ms before the"
    echo "  burn, 50 ms before the reboot. The simulated burn time is taken from the trace (512 KiB/s)."
    echo "- limit = wire time + fixed pauses + simulated burn. Elapsed is from starting the host"
    echo "  program to its exit, start-up and image check included. Host CPU is the program's user"
    echo "  and system time; the simulator's is not counted."
    echo "- Excess per block is (elapsed − limit) / blocks: what each 1024-byte block costs beyond"
    echo "  the line. Part of it is not the system's: the simulator's reaction, the time from the"
    echo "  last byte of what it read landing to its answer, summed from the trace (last column)."
    echo "- Every \`upgrade\` row ends with the check of the receiver's chunk report after the burn;"
    echo "  \`--verify\` adds the read-back of every span the upgrade wrote, compared byte for byte."
    echo "- \`upgrade\` and \`dump\` rows run \`stbflash\`; \`link:\` rows run \`bench/link_driver\`, the"
    echo "  command layer alone (handshake, then one download to address 0 or one dump, no burn)."
    if [ -n "$soak_section" ]; then
        echo
        printf '%s\n' "$soak_section"
    fi
} >"$results"
echo "wrote $results"
