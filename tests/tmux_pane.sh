# What the terminal tests share, sourced by them: a tmux server of their own
# on $socket, one pane named run, and polling for what it shows. The test
# defines fail and counts failures.

tmux_() { tmux -S "$socket" "$@"; }
screen() { tmux_ capture-pane -p -t run; }
title() { tmux_ display-message -p -t run '#{pane_title}'; }

# Polls until the screen shows the text, for up to 10 s or the seconds given.
wait_for_text() { # text [seconds]
    for _ in $(seq $((${2:-10} * 10))); do
        screen | grep -qF -- "$1" && return 0
        sleep 0.1
    done
    fail "the screen never showed '$1'"; screen; return 1
}

# Polls until the file has something in it, for up to the seconds given.
wait_for_file() { # file seconds what-did-not-end
    for _ in $(seq $(($2 * 10))); do
        [ -s "$1" ] && return 0
        sleep 0.1
    done
    fail "$3 did not end"; return 1
}
