# Sourced by the other scripts: runs their long steps quietly.
#
#   step NAME "what it does" COMMAND [ARGUMENTS...]
#
# prints "NAME: what it does (log: FILE)", sends everything COMMAND prints to FILE
# (build/logs/NAME.log, or in BUILD_DIR), shows its progress (ninja's [n/N], ctest's n/N and
# apt's status lines) in place on a terminal and at each quarter elsewhere, and ends with
# "NAME: done in N s". When COMMAND fails it prints the log's lines that tell why, or its last
# lines, and returns COMMAND's exit status.

stepsRoot=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
stepsBuildDir=${BUILD_DIR:-build}
[[ $stepsBuildDir == /* ]] || stepsBuildDir="$stepsRoot/$stepsBuildDir"
stepLogDir=${NEVRIN_LOG_DIR:-$stepsBuildDir/logs}

stepLog() {
    echo "$stepLogDir/$1.log"
}

# Copies the output into the log and shows the percentage done, read from progress lines.
stepProgress() {
    local name=$1 line percent shown=-1 quarter=0 terminal=false
    [ -t 1 ] && terminal=true
    exec 3> "$(stepLog "$name")"

    while IFS= read -r line; do
        printf '%s\n' "$line" >&3
        percent=""

        if [[ $line =~ ^\[([0-9]+)/([0-9]+)\] || $line =~ ^\ *([0-9]+)/([0-9]+)\ Test ]]; then
            percent=$((100 * BASH_REMATCH[1] / BASH_REMATCH[2]))
        elif [[ $line =~ ^pmstatus:[^:]*:([0-9]+) ]]; then
            percent=${BASH_REMATCH[1]}
        fi

        [ -n "$percent" ] && [ "$percent" -ne "$shown" ] || continue
        shown=$percent

        if $terminal; then
            printf '\r%s: %3d%%' "$name" "$percent"
        elif ((percent >= (quarter + 1) * 25 && percent < 100)); then
            quarter=$((percent / 25))
            echo "$name: $percent%"
        fi
    done

    if $terminal && [ "$shown" -ge 0 ]; then
        printf '\r\033[K'
    fi
}

step() {
    local name=$1 what=$2 start=$SECONDS status=0
    shift 2
    mkdir -p "$stepLogDir"
    echo "$name: $what (log: $(stepLog "$name"))"

    if "$@" 2>&1 < /dev/null | stepProgress "$name"; then
        echo "$name: done in $((SECONDS - start)) s"
        return 0
    else
        status=${PIPESTATUS[0]}
    fi

    local log
    log=$(stepLog "$name")
    echo "$name: failed (exit status $status) after $((SECONDS - start)) s; from $log:"

    if ! grep -iE 'error|fail|fatal|denied|not found|no such' "$log" | head -n 30; then
        tail -n 30 "$log"
    fi

    return "$status"
}
