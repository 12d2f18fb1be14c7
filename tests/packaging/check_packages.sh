#!/usr/bin/env bash
# Builds the two Debian packages from the build folder, checks what they hold, unpacks them
# into a throw-away folder and starts what was installed: the service answers --help and
# listens; the till starts on the offscreen platform and shows its first page.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'kill "${svc:-}" "${app:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
pos=$(ls "$work"/out/tovik-pos_*.deb)
service=$(ls "$work"/out/tovik-account-service_*.deb)

# Listings are read whole first: `producer | grep -q` can fail under pipefail when grep stops early.
has() { # package, path
  local files
  files=$(dpkg-deb -c "$1" | awk '{print $NF}')
  grep -qx "./$2" <<<"$files" || { echo "$(basename "$1") lacks $2" >&2; exit 1; }
}
has "$pos" usr/bin/TovikPOS
has "$pos" usr/lib/tovik-pos/libapp.so
has "$pos" usr/share/applications/tovik-pos.desktop
has "$pos" usr/share/icons/hicolor/256x256/apps/tovik-pos.png
has "$pos" usr/share/tovik-pos/fonts/NotoNaskhArabic-Regular.ttf
has "$service" usr/bin/tovik-account-service
has "$service" usr/lib/systemd/system/tovik-account-service.service
has "$service" etc/tovik/account-service.env
[[ $(dpkg-deb -f "$pos" Package) == tovik-pos ]]
[[ $(dpkg-deb -f "$service" Package) == tovik-account-service ]]
depends=$(dpkg-deb -f "$pos" Depends)
grep -q libqt6widgets6 <<<"$depends" || { echo "tovik-pos does not depend on Qt Widgets" >&2; exit 1; }
dpkg-deb -e "$service" "$work/control"
grep -q 'adduser --system' "$work/control/postinst"
grep -qx '/etc/tovik/account-service.env' "$work/control/conffiles"
listing=$(dpkg-deb -c "$pos")
! grep -q 'tst_\|bench_' <<<"$listing" || { echo "tests in the package" >&2; exit 1; }

root=$work/root
dpkg-deb -x "$pos" "$root"
dpkg-deb -x "$service" "$root"
libs=$(ldd "$root/usr/bin/TovikPOS")
! grep -q 'not found' <<<"$libs" || { echo "$libs" >&2; exit 1; }
grep -q "libapp.so => $root/usr/bin/../lib/tovik-pos/libapp.so" <<<"$libs" ||
  { echo "TovikPOS does not find its libapp.so:" >&2; echo "$libs" >&2; exit 1; }

help=$("$root/usr/bin/tovik-account-service" --help)
grep -q -- '--listen' <<<"$help"
"$root/usr/bin/tovik-account-service" --listen 127.0.0.1:0 --db "sqlite:$work/accounts.db" \
  --outbox "$work/outbox.jsonl" >"$work/service.log" 2>&1 &
svc=$!
for _ in $(seq 50); do grep -q 'listening on' "$work/service.log" && break; sleep 0.1; done
grep -q 'listening on' "$work/service.log" || { cat "$work/service.log"; exit 1; }

# The till with a fresh support folder: its first page is the sign-in screen.
HOME=$work/home XDG_DATA_HOME=$work/home/.local/share QT_QPA_PLATFORM=offscreen \
  "$root/usr/bin/TovikPOS" >"$work/app.log" 2>&1 &
app=$!
for _ in $(seq 60); do [[ -d $work/home/.local/share/Tovik/TovikPOS/databases ]] && break; sleep 0.1; done
sleep 2
kill -0 "$app" 2>/dev/null || { echo "the installed app stopped:" >&2; cat "$work/app.log" >&2; exit 1; }
[[ -d $work/home/.local/share/Tovik/TovikPOS/databases ]] || { echo "the app did not start up" >&2; cat "$work/app.log"; exit 1; }
! grep -qi 'cannot load\|could not load\|failed to load' "$work/app.log" || { cat "$work/app.log" >&2; exit 1; }
echo "packages: tovik-pos and tovik-account-service built, unpacked and started"
