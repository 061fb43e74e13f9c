# The shell tests' reporting, sourced by each: check NAME COMMAND... runs
# the command, counts it passed or failed, and shows its output on failure.
passed=0 failed=0
check() { # name, command...
    local name=$1; shift
    if output=$("$@" 2>&1); then
        passed=$((passed + 1)); echo "ok: $name"
    else
        failed=$((failed + 1)); echo "FAIL: $name"; printf '%s\n' "$output" | sed 's/^/    /'
    fi
}
