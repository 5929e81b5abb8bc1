#!/usr/bin/env bash
# check-public-gateway.sh SYSTEM WORK: in SYSTEM, a clean Debian with the
# corvalen-gateway package installed (check-install.sh's chroot), follows the
# README's "Running the gateway as a public service": the environment file,
# the gateway started as its unit says, nginx with the shipped site before it,
# then the sign-up, a post, the access log, /healthz, /metrics and a restore
# of the state from a backup, all over HTTPS under the public name. No init
# system runs there and the network is this machine's, so the ports are free
# loopback ones, the certificate is self-signed, the unit's ExecStart is run
# by hand with its EnvironmentFile, and the spool is the back end. Needs root.
set -euo pipefail
sys=$1 work=$2
name=post.example.org
uid=61184  # stands in for the unit's DynamicUser
in_sys() { chroot "$sys" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
say() { echo "check-public-gateway: $*"; }
failures=0
fail() { echo "check-public-gateway: $*" >&2; failures=$((failures + 1)); }
# Below the ephemeral range, where no outgoing connection takes it meanwhile.
free_port() {
  python3 -c '
import random, socket
low = int(open("/proc/sys/net/ipv4/ip_local_port_range").read().split()[0])
for _ in range(200):
    port = random.randint(10000, low - 1 if low > 11000 else 30000)
    try:
        socket.socket().bind(("127.0.0.1", port))
    except OSError:
        continue
    print(port)
    break'
}

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

in_sys env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq nginx sqlite3 >"$work/install-nginx.log" 2>&1 ||
  { tail -n 20 "$work/install-nginx.log" >&2; exit 1; }
https=$(free_port) http=$(free_port)
public="https://$name:$https"

# The environment file, as the README's step 2 makes it.
in_sys install -d -m 0700 /etc/corvalen-gateway
in_sys install -m 0600 /usr/share/doc/corvalen-gateway/gateway.env.example /etc/corvalen-gateway/gateway.env
cat >>"$sys/etc/corvalen-gateway/gateway.env" <<EOF
CORVALEN_GATEWAY_ARGS="--listen 127.0.0.1:0 --public-url $public \\
  --trusted-proxy 127.0.0.1 --metrics-listen 127.0.0.1:0 --domain $name"
EOF
# The state folder as systemd lays it out for a DynamicUser (passable here,
# as it is inside the service's own mount namespace).
in_sys install -d -m 0711 /var/lib/private
in_sys install -d -m 0700 -o "$uid" -g "$uid" /var/lib/private/corvalen-gateway
ln -sfn private/corvalen-gateway "$sys/var/lib/corvalen-gateway"

unit=$sys/usr/lib/systemd/system/corvalen-gateway.service
exec_start=$(sed -n 's/^ExecStart=//p' "$unit" | sed 's|%S|/var/lib|g')
env_file=$(sed -n 's/^EnvironmentFile=-\{0,1\}//p' "$unit")
log=$work/public-gateway.log
gateway_pid="" gateway_port="" metrics_port=""
start_gateway() {
  : >"$log"
  # $CORVALEN_GATEWAY_ARGS is split at white space, as systemd splits it.
  chroot "$sys" /usr/bin/env -i PATH=/usr/bin:/bin sh -c "set -a; . $env_file; set +a; umask 0077;
    exec setpriv --reuid=$uid --regid=$uid --clear-groups $exec_start" >"$log" 2>&1 &
  gateway_pid=$!
  pids+=("$gateway_pid")
  for _ in $(seq 1 100); do
    grep -q '^corvalen-gateway: metrics on' "$log" && break
    kill -0 "$gateway_pid" 2>/dev/null || break
    sleep 0.1
  done
  gateway_port=$(sed -n 's|^corvalen-gateway: listening on http://127\.0\.0\.1:\([0-9]*\)/.*|\1|p' "$log")
  metrics_port=$(sed -n 's|^corvalen-gateway: metrics on http://127\.0\.0\.1:\([0-9]*\)/.*|\1|p' "$log")
  [ -n "$gateway_port" ] && [ -n "$metrics_port" ]
}
stop_gateway() {
  kill -TERM "$gateway_pid"
  wait "$gateway_pid" || fail "the gateway did not exit 0 at SIGTERM"
}
start_gateway || { fail "the gateway did not start as its unit says: $(cat "$log")"; exit 1; }
say "the gateway runs as its unit says on port $gateway_port, metrics on $metrics_port"

# The site, as the README's step 4 sets it up; the certificate where certbot puts it.
live=/etc/letsencrypt/live/$name
mkdir -p "$sys$live"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=$name" -addext "subjectAltName=DNS:$name" \
  -keyout "$sys$live/privkey.pem" -out "$sys$live/fullchain.pem" 2>/dev/null
site=$sys/etc/nginx/sites-available/corvalen-gateway
cp "$sys/usr/share/doc/corvalen-gateway/nginx-site.conf" "$site"
sed -i -e "s/^    listen 80;/    listen 127.0.0.1:$http;/" -e "s/^    listen 443 ssl http2;/    listen 127.0.0.1:$https ssl http2;/" \
  -e '/^    listen \[::\]/d' -e "s/^    server 127\.0\.0\.1:8119;/    server 127.0.0.1:$gateway_port;/" "$site"
rm -f "$sys/etc/nginx/sites-enabled/default"  # it would take port 80 of this machine
ln -s ../sites-available/corvalen-gateway "$sys/etc/nginx/sites-enabled/"
in_sys nginx -t -q || { fail "nginx -t refuses the site"; exit 1; }
chroot "$sys" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/bin nginx -g 'daemon off; master_process on;' 2>"$work/nginx.log" &
pids+=($!)
for _ in $(seq 1 100); do curl -s -o /dev/null "http://127.0.0.1:$http/" && break; sleep 0.1; done

# A browser on the public name from 127.0.0.5.
cacert=$sys$live/fullchain.pem
browse() { curl -sS -i --max-time 20 --cacert "$cacert" --resolve "$name:$https:127.0.0.1" --interface 127.0.0.5 \
  -H "Origin: $public" "$@"; }
header() { tr -d '\r' | sed -n "s/^$1: //Ip" | head -n 1; }
page=$(browse --http2 "$public/rg_enter.xp") || true
case $page in "HTTP/2 200"*) ;; *) fail "the sign-up page: $(head -n 1 <<<"$page")" ;; esac
[ "$(header strict-transport-security <<<"$page")" = "max-age=31536000" ] || fail "no Strict-Transport-Security"
[ "$(header x-content-type-options <<<"$page")" = "nosniff" ] || fail "no X-Content-Type-Options"
cookie=$(browse --data 'name=Ann&email=ann%40example.org' "$public/rg_enter.xp" | header set-cookie) || true
case $cookie in CVREG=*"; Secure"*) ;; *) fail "the sign-up cookie is not Secure: $cookie" ;; esac
cookie=${cookie%%;*}
post() {
  browse -H "Cookie: $cookie" --data "FR=Ann+%3Cann%40example.org%3E&NG=test.one&SUB=$1&type=power&BD=Hello&DOSEND=Send&SP=n&SCC=n" \
    "$public/post.xp" | header corvalen-message-id
}
mid=$(post Hello) || true
case $mid in "<"*"@$name>") say "posted $mid over HTTPS as $name" ;; *) fail "the post was not stored: $mid" ;; esac
grep -q " 127\.0\.0\.5 POST /post\.xp 200 " "$log" || fail "the access log lacks the client's address: $(tail -n 3 "$log")"
if grep -q " 127\.0\.0\.1 " "$log"; then fail "the access log names nginx instead of the client"; fi
[ "$(browse -o /dev/null -w '%{http_code}' "$public/metrics" | tail -n 1)" = 404 ] || fail "/metrics is served publicly"
curl -sS --fail --max-time 20 --cacert "$cacert" --resolve "$name:$https:127.0.0.1" "$public/healthz" | grep -qx ok ||
  fail "/healthz is not ok"
curl -sS "http://127.0.0.1:$metrics_port/metrics" | grep -q '^corvalen_posts_total{outcome="posted"} 1$' ||
  fail "/metrics on its own listener does not count the post"

# The README's backup while the gateway runs, then its restore.
in_sys install -d -m 0700 /backup
in_sys sqlite3 /var/lib/corvalen-gateway/state.sqlite ".backup /backup/state.sqlite"
in_sys install -m 600 /var/lib/corvalen-gateway/cancel-lock.secret /backup/
in_sys sh -c 'cp -a /var/lib/corvalen-gateway/*.msg /var/lib/corvalen-gateway/cancelled /backup/'
stop_gateway
# A new machine's state folder, then the README's restore.
in_sys sh -c 'cd /var/lib/private/corvalen-gateway && rm -rf ./* && rm -f state.sqlite-wal state.sqlite-shm &&
  install -m 600 /backup/state.sqlite /backup/cancel-lock.secret . && cp -a /backup/*.msg /backup/cancelled . &&
  chown -R --reference=. .'
start_gateway || { fail "the gateway did not start on the restored state: $(cat "$log")"; exit 1; }
sed -i "s/^    server 127\.0\.0\.1:[0-9]*;/    server 127.0.0.1:$gateway_port;/" "$site"
in_sys nginx -s reload 2>>"$work/nginx.log"
for _ in $(seq 1 100); do
  [ "$(browse -o /dev/null -w '%{http_code}' "$public/healthz" | tail -n 1)" = 200 ] && break
  sleep 0.1
done
mid=$(post Again) || true
case $mid in "<"*) say "the restored registration posts again" ;; *) fail "the restored registration cannot post: $mid" ;; esac
browse "$public/" | grep -q '>Hello<' || fail "the index does not list the restored article"

[ "$failures" -eq 0 ] || exit 1
say "the gateway works behind nginx under its public name as the README sets it up (${SECONDS} s)"
