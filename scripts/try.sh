#!/usr/bin/env bash
# Starts the product against the stand-in backend and the stand-in core, in a
# scratch home, so that every screen can be tried without a real service:
#   - a release build of VelnorVPN and the two stand-ins (build/try);
#   - a scratch home (a new temporary folder, or $VELNOR_TRY_HOME): the app's
#     data, its preferences and GNOME's proxy settings (a key file) live there,
#     so the system proxy the app sets never leaves it;
#   - the program copied into the scratch home with the stand-in core beside
#     it under the core's name;
#   - the stand-in backend on 127.0.0.1 with a small catalogue: two plans with
#     a coupon and two payment methods, an account with a plan
#     (demo@example.com / demo pass 1), a subscription of three nodes and a
#     notice; the app's preferences point at it.
# The product runs in the foreground; ending it (tray "Exit", or Ctrl+C in
# this terminal where there is no tray: closing the window only hides it)
# runs its exit sequence, which clears the system proxy it set, and stops the
# backend too. Unpaid orders are marked paid with the command printed at the
# start. VELNOR_TRY_SIGNED_IN=1 starts signed in to the demo account (a first
# start of the home with a plan); VELNOR_TRY_SECONDS=n ends the product after
# n seconds (an unattended check of this command).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
# VELNOR_TRY_BUILD=<build tree> uses a tree configured already (with the
# tests, which bring the stand-ins), such as build/test.
build="${VELNOR_TRY_BUILD:-$root/build/try}"
if [ -z "${VELNOR_TRY_BUILD:-}" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELNOR_BUILD_TESTS=ON >/dev/null
fi
cmake --build "$build" --target VelnorVPN velnor_stand_in_backend velnor_stand_in_core velnor_native \
  velnor_try_preferences
bin="$build/bin"

home="${VELNOR_TRY_HOME:-$(mktemp -d -t velnor-try.XXXXXX)}"
mkdir -p "$home/app" "$home/config" "$home/data" "$home/cache" "$home/backend"
echo "try: scratch home $home"

# The program folder: the product, the stand-in core as its core, the native
# library and the assets. The program finds its folder through its resolved
# path, so the program itself is copied.
cp -f "$bin/VelnorVPN" "$home/app/VelnorVPN"
ln -sfn "$bin/velnor_stand_in_core" "$home/app/VelnorCore"
ln -sfn "$bin/velnor_native.so" "$home/app/velnor_native.so"
ln -sfn "$bin/data" "$home/app/data"

export HOME="$home"
export XDG_CONFIG_HOME="$home/config"
export XDG_DATA_HOME="$home/data"
export XDG_CACHE_HOME="$home/cache"
export GSETTINGS_BACKEND=keyfile
export VELNOR_STAND_IN_SCRIPT="$home/core.json"
export VELNOR_STAND_IN_BACKEND_SCRIPT="$home/backend/script.json"

python3 - "$home" <<'EOF'
import json, sys
home = sys.argv[1]
nodes = [("JP Tokyo 01", "203.0.113.7", "JP", 86), ("US Dallas 02", "198.51.100.24", "US", 212),
         ("SG Singapore 03", "203.0.113.40", "SG", 140)]
profile = "proxies:\n" + "".join(
    '  - {name: "%s", type: ss, server: 127.0.0.1, port: %d, cipher: aes-128-gcm, password: x}\n' % (name, 8388 + i)
    for i, (name, _, _, _) in enumerate(nodes))
profile += "proxy-groups:\n  - {name: Velnor, type: select, proxies: [%s]}\nrules:\n  - MATCH,Velnor\n" % ", ".join(
    '"%s"' % name for name, _, _, _ in nodes)
backend = {
    "portsFile": home + "/backend/ports.json",
    "record": home + "/backend/record.jsonl",
    "guestConfig": {"is_email_verify": 0, "is_invite_force": 0},
    "accounts": [{"email": "demo@example.com", "password": "demo pass 1", "token": "tok-demo", "auth_data": "auth-demo",
                  "user": {"created_at": 1741305600},
                  "subscribe": {"plan_id": 1, "token": "sub-demo", "u": 1073741824, "d": 2147483648,
                                "transfer_enable": 107374182400, "expired_at": 4102444800,
                                "plan": {"id": 1, "name": "Pro"}}}],
    "plans": [{"id": 1, "name": "Pro", "content": "100 GB a month, every route", "transfer_enable": 100,
               "month_price": 3000, "year_price": 30000},
              {"id": 2, "name": "Lite", "content": "20 GB a month", "transfer_enable": 20,
               "month_price": 1000, "quarter_price": 2700}],
    "coupons": [{"code": "SAVE10", "name": "Ten off", "type": 2, "value": 10}],
    "paymentMethods": [{"id": 5, "name": "Card", "payment": "card", "handling_fee_percent": 5},
                       {"id": 6, "name": "Wallet", "payment": "wallet"}],
    "notices": [{"id": 1, "title": "Welcome to the stand-in service",
                 "content": "Every plan, order and node here is made up; try any screen.",
                 "created_at": 1741305600, "img_url": None}],
    "orders": {},
    "subscription": profile,
}
json.dump(backend, open(home + "/backend/script.json", "w"))
group = {"name": "Velnor", "type": "Selector", "now": nodes[0][0], "hidden": False, "all": [n[0] for n in nodes]}
proxies = {"proxies": {"GLOBAL": {"name": "GLOBAL", "type": "Selector", "now": "Velnor", "hidden": False, "all": ["Velnor"]},
                       "Velnor": group},
           "all": ["GLOBAL", "Velnor"] + [n[0] for n in nodes]}
for name, _, _, _ in nodes:
    proxies["proxies"][name] = {"name": name, "type": "Shadowsocks"}
# Every other method the app sends gets a working core's answer ("working").
core = {
    "working": True,
    "methods": {"getProxies": {"result": proxies},
                "getProfileBase": {"result": {"config": {"proxy-groups": [group]}, "digest": "try",
                                              "match-rules": ["MATCH,Velnor"], "proxies": len(nodes),
                                              "proxy-groups": 1, "rules": 1}},
                "getTraffic": {"result": {"up": 23552, "down": 1887437}}},
    "route": {"entry": "Velnor",
              "exits": dict([(n[0], {"ip": n[1], "loc": n[2]}) for n in nodes] + [("DIRECT", {"ip": "192.0.2.10", "loc": "DE"})]),
              "delays": dict((n[0], n[3]) for n in nodes)},
}
json.dump(core, open(home + "/core.json", "w"))
EOF

# A kept home still has the previous run's ports file: the wait below is for
# this run's.
rm -f "$home/backend/ports.json"
"$bin/velnor_stand_in_backend" &
backend=$!
xvfb=""
trap 'kill "$backend" $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 1 200); do
  [ -s "$home/backend/ports.json" ] && break
  kill -0 "$backend" 2>/dev/null || { echo "try: the stand-in backend did not start" >&2; exit 1; }
  sleep 0.05
done
# The ports file holds the stand-in's port numbers.
api="http://127.0.0.1:$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["http"])' "$home/backend/ports.json")"

# The app's preferences: the stand-in as the chosen route and the held route
# list, as a signed-out first start reads them. Set afresh at every run (the
# stand-in's port changes), beside whatever else a kept home holds.
prefs="$XDG_CONFIG_HOME/Velnor/Velnor VPN"
jstr() { python3 -c 'import json, sys; print(json.dumps(sys.argv[1]))' "$1"; }
entries=(
  velnor_.velnor_cached_remote_config "$(jstr "{\"version\": 1, \"api\": [\"$api\"], \"backup_oss\": []}")"
  velnor_.velnor_active_api "$(jstr "$api")"
)
if [ "${VELNOR_TRY_SIGNED_IN:-}" = 1 ]; then
  # The stand-in's sign-in data of the demo account.
  entries+=(
    velnor_.velnor_auth_data "$(jstr '{"token": "tok-demo", "is_admin": false, "auth_data": "auth-demo"}')"
    velnor_.velnor_user_email '"demo@example.com"'
  )
fi
"$bin/velnor_try_preferences" "$prefs/shared_preferences.json" "${entries[@]}"

cat <<EOF
try: stand-in backend at $api
try: sign in as demo@example.com with "demo pass 1" (a plan), or sign up with any address (no e-mail code)
try: to mark an order paid (its trade number is on the orders page):
       curl -s -X POST $api/__stand_in/set -d '{"pointer": "/orders/<trade number>/status", "value": 3}'
try: to switch the desktop's dark setting for this run (the app follows it while it runs; default for light):
       XDG_CONFIG_HOME="$XDG_CONFIG_HOME" GSETTINGS_BACKEND=keyfile gsettings set org.gnome.desktop.interface color-scheme prefer-dark
EOF

app="$home/app/VelnorVPN"
if [ -n "${VELNOR_TRY_SECONDS:-}" ]; then
  # Unattended: run for that long, then leave (used to check the command).
  run() { timeout --signal=TERM "$VELNOR_TRY_SECONDS" "$@" || true; }
else
  run() { "$@"; }
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # A session of its own: Ctrl+C in this terminal reaches the product, which
  # ends through its exit sequence while the display it draws on stays up.
  echo "try: no display found, starting Xvfb"
  rm -f "$home/display"
  setsid Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x800x24 3>"$home/display" 2>"$home/xvfb.log" &
  xvfb=$!
  for _ in $(seq 1 200); do
    grep -q . "$home/display" 2>/dev/null && break
    kill -0 "$xvfb" 2>/dev/null || { echo "try: Xvfb did not start (see $home/xvfb.log)" >&2; exit 1; }
    sleep 0.05
  done
  export DISPLAY=":$(head -n 1 "$home/display")"
fi
run "$app" "$@"
