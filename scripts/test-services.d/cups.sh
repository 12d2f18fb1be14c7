# A CUPS scheduler with one cups-pdf queue, for the direct-printing tests.
# Sourced by scripts/test (bash, set -euo pipefail, add_cleanup available).

tovik_cups_queue=TovikTestPDF
tovik_cups_instance=tovik
tovik_cups_out=/var/spool/cups-pdf/tovik

tovik_cups_sudo=()
[[ $(id -u) -ne 0 ]] && tovik_cups_sudo=(sudo)

# cups-pdf reads /etc/cups/cups-pdf-INSTANCE.conf for the device cups-pdf:/INSTANCE, so the
# test queue gets its own output folder and the shop's own PDF printer is left alone.
if [[ ! -f /etc/cups/cups-pdf-${tovik_cups_instance}.conf ]]; then
  printf 'Out %s\nAnonDirName %s\nGrp lpadmin\n' "$tovik_cups_out" "$tovik_cups_out" |
    "${tovik_cups_sudo[@]}" tee /etc/cups/cups-pdf-${tovik_cups_instance}.conf >/dev/null
fi
"${tovik_cups_sudo[@]}" mkdir -p "$tovik_cups_out"
"${tovik_cups_sudo[@]}" chmod 1777 "$tovik_cups_out"

# No systemd in CI: start the scheduler ourselves when nobody answers on the socket.
if ! lpstat -r 2>/dev/null | grep -q 'is running'; then
  "${tovik_cups_sudo[@]}" mkdir -p /run/cups
  "${tovik_cups_sudo[@]}" /usr/sbin/cupsd -f &
  tovik_cupsd_pid=$!
  add_cleanup "${tovik_cups_sudo[*]} kill $tovik_cupsd_pid"
  for _ in $(seq 1 50); do
    lpstat -r 2>/dev/null | grep -q 'is running' && break
    sleep 0.2
  done
  lpstat -r 2>/dev/null | grep -q 'is running' || { echo "cupsd did not start" >&2; return 1; }
fi

if ! lpstat -p "$tovik_cups_queue" >/dev/null 2>&1; then
  ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
  "${tovik_cups_sudo[@]}" lpadmin -p "$tovik_cups_queue" -E \
    -v "cups-pdf:/${tovik_cups_instance}" -P "$ppd"
fi
# The Cairo renderer keeps the PDF's text through the PostScript step, so the tests can
# read the receipt back out of the file cups-pdf writes.
"${tovik_cups_sudo[@]}" lpadmin -p "$tovik_cups_queue" -o pdftops-renderer-default=pdftocairo
"${tovik_cups_sudo[@]}" cupsenable "$tovik_cups_queue"
"${tovik_cups_sudo[@]}" cupsaccept "$tovik_cups_queue"

# The tests' own processes must find this scheduler too: point them at its socket.
if [[ -z "${CUPS_SERVER:-}" && -S /run/cups/cups.sock ]]; then
  export CUPS_SERVER=/run/cups/cups.sock
fi
export TOVIK_CUPS_QUEUE=$tovik_cups_queue
export TOVIK_CUPS_PDF_DIR=$tovik_cups_out
