#!/usr/bin/env bash
# A private news server for the tests: its own configuration, spool and port,
# run as user news, so the system's news server (if any) is never touched.
#   inn-instance.sh start DIR PORT GROUP...   (exit 3: this machine cannot run it)
#   inn-instance.sh stop DIR
#   inn-instance.sh ctl DIR COMMAND ARG...    (ctlinnd, e.g. throttle REASON / go REASON)
# With INN_TLS_DIR set (tls-certs.sh's folder), readers get STARTTLS with its good certificate.
set -uo pipefail
cmd=${1:-}; dir=${2:-}
bin=/usr/lib/news/bin
[ -n "$dir" ] || { echo "usage: $0 start|stop DIR [PORT GROUP...]"; exit 2; }
conf=$dir/etc/inn.conf
as_news() { su news -s /bin/sh -c "unset NOTIFY_SOCKET LISTEN_PID; INNCONF='$conf'; export INNCONF; $1"; }

case $cmd in
start)
  port=$3; shift 3
  [ -x $bin/rc.news ] || { echo "INN is not installed (Debian package inn2)"; exit 3; }
  [ "$(id -u)" -eq 0 ] || { echo "starting INN as user news needs root"; exit 3; }
  getent passwd news >/dev/null || { echo "there is no user news"; exit 3; }
  mkdir -p "$dir"/{etc,db,log,run,http,tmp} "$dir"/spool/{articles,overview,outgoing,archive,incoming/tmp}
  cp -a /etc/news/. "$dir/etc/"
  grep -vE '^(path(db|etc|spool|articles|log|run|tmp|overview|incoming|outgoing|archive|http|host)|port|bindaddress6?|domain|server|nnrpdloadlimit|doinnwatch|docancels):' \
    /etc/news/inn.conf > "$conf"
  # No load limits (innwatch, nnrpd): a busy build machine would have posts refused.
  # Cancels and supersedes are carried out only with a Cancel-Key that opens the
  # article's Cancel-Lock.
  cat >> "$conf" <<CONF
domain:       localdomain
pathhost:     gateway-test.localdomain
server:       127.0.0.1
port:         $port
bindaddress:  127.0.0.1
bindaddress6: "::1"
pathdb:       $dir/db
pathetc:      $dir/etc
pathspool:    $dir/spool
patharticles: $dir/spool/articles
pathlog:      $dir/log
pathrun:      $dir/run
pathtmp:      $dir/spool/incoming/tmp
pathoverview: $dir/spool/overview
pathincoming: $dir/spool/incoming
pathoutgoing: $dir/spool/outgoing
patharchive:  $dir/spool/archive
pathhttp:     $dir/http
nnrpdloadlimit: 0
doinnwatch:   false
docancels:    require-auth
CONF
  if [ -n "${INN_TLS_DIR:-}" ]; then
    cp "$INN_TLS_DIR/good.pem" "$INN_TLS_DIR/good.key" "$INN_TLS_DIR/ca.pem" "$dir/etc/"
    chmod 600 "$dir/etc/good.key"
    printf 'tlscertfile: %s\ntlskeyfile: %s\ntlscafile: %s\n' "$dir/etc/good.pem" "$dir/etc/good.key" \
      "$dir/etc/ca.pem" >> "$conf"
  fi
  cp /usr/lib/news/examples/active /usr/lib/news/examples/newsgroups "$dir/db/"
  touch "$dir/db/active.times" "$dir/db/history" "$dir/db/.news.daily"
  chown -R news:news "$dir"
  chmod 755 "$dir"
  as_news "cd '$dir/db' && $bin/makedbz -i -o" >/dev/null 2>&1 || { echo "makedbz failed"; exit 1; }
  as_news "$bin/rc.news" >"$dir/log/rc.news.out" 2>&1
  for _ in $(seq 1 150); do
    if as_news "$bin/ctlinnd -t 2 mode" >/dev/null 2>&1; then
      for g in "$@"; do
        as_news "$bin/ctlinnd -s newgroup '$g' y" || { echo "newgroup $g failed"; exit 1; }
      done
      exit 0
    fi
    sleep 0.1
  done
  echo "innd did not come up:"; cat "$dir/log/rc.news.out" "$dir"/log/news.err 2>/dev/null | tail -5
  exit 1
  ;;
ctl)
  shift 2
  as_news "$bin/ctlinnd -s -t 5 $*"
  ;;
stop)
  [ -f "$conf" ] || exit 0
  [ -f "$dir/run/innwatch.pid" ] && kill "$(cat "$dir/run/innwatch.pid")" 2>/dev/null
  pid=$(cat "$dir/run/innd.pid" 2>/dev/null)
  as_news "$bin/ctlinnd -s -t 5 shutdown 'tests done'" >/dev/null 2>&1
  if [ -n "$pid" ]; then
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
  fi
  rm -rf "$dir"
  ;;
*) echo "usage: $0 start|stop DIR [PORT GROUP...]"; exit 2 ;;
esac
