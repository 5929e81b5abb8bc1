#!/usr/bin/env bash
# A newsreader shows the first article of a group as its user sees it:
#   reader-show.sh tin|slrn PORT GROUP MARK FOLDER
# runs the reader against 127.0.0.1:PORT in a private tmux server (132
# columns, so nothing the reader sends is cut by the terminal), with its home
# in FOLDER, opens GROUP and its article, waits until MARK is on screen and
# prints the screen. Exit 3: the reader or tmux is not installed.
set -uo pipefail
reader=$1 port=$2 group=$3 mark=$4 home=$5
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 3; }
command -v "$reader" >/dev/null || { echo "$reader is not installed"; exit 3; }
mkdir -p "$home"
sock="$home/tmux.sock"
t() { tmux -S "$sock" "$@"; }
trap 't kill-server 2>/dev/null' EXIT
screen() { t capture-pane -p; }
# Waits up to 10 s for the text on screen.
wait_for() {
  for _ in $(seq 1 100); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  echo "$reader never showed \"$1\":"; screen; exit 1
}
run="env -i PATH=/usr/bin:/bin HOME='$home' TERM=xterm LANG=C.UTF-8 LC_ALL=C.UTF-8"
case $reader in
tin)
  t -f /dev/null new-session -d -x 132 -y 50 "$run tin -r -g 127.0.0.1 -p $port -q -Q '$group'; sleep 60"
  for _ in $(seq 1 100); do
    s=$(screen)
    if grep -qF 'Press <RETURN>' <<<"$s"; then t send-keys Enter; sleep 0.2; continue; fi
    grep -qF "$group" <<<"$s" && break
    sleep 0.1
  done
  t send-keys Enter
  ;;
slrn)
  printf 'set hostname "example.org"\nset username "reader"\nset realname "Reader"\n' >"$home/.slrnrc"
  t -f /dev/null new-session -d -x 132 -y 50 \
    "$run NNTPSERVER=127.0.0.1:$port slrn -n -f '$home/.jnewsrc' --create; sleep 60"
  wait_for "$group"
  # The cursor down the group list to GROUP, then into it and its article.
  for _ in $(seq 1 40); do
    screen | grep -E '^->' | grep -qF -- " $group" && break
    t send-keys Down
    sleep 0.1
  done
  t send-keys Space
  wait_for "Group: $group"
  t send-keys Space
  ;;
*) echo "usage: $0 tin|slrn PORT GROUP MARK FOLDER"; exit 2 ;;
esac
wait_for "$mark"
screen
