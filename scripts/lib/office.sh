# The demo office that scripts/demo and scripts/gallery run Console in, sourced by both: the test
# exchange with its demo device table (call operations written to descriptor 3), tapisrv with
# KESTREL registered and pointed at it, station 200 as the operator's extension, and the demo
# office's phone book, BLF groups and station groups, with DID rows, orbits, messages and the
# phone-book look-up on. Expects $bin, $HARBORLINE_ROOT (made by the caller) and a log prefix in
# $office_tag; sets exchange_pid and tapisrv_pid, which office_stop ends.
unset XDG_RUNTIME_DIR
# Console's data sources go into the root's own ODBC files, never the system's.
mkdir -p "$HARBORLINE_ROOT/odbc"
export HARBORLINE_ROOT ODBCSYSINI=$HARBORLINE_ROOT/odbc ODBCINI=$HARBORLINE_ROOT/odbc/odbc.ini

exchange_pid=
tapisrv_pid=
console_pid=
# Stops Console, tapisrv and the exchange, each by its id.
office_stop() {
  exec 3>&- 2>/dev/null || true
  for pid in $console_pid $tapisrv_pid $exchange_pid; do
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}

# Waits up to $2 tenths of a second for the command $1 to succeed.
wait_for() {
  for _ in $(seq "$2"); do eval "$1" && return 0; sleep 0.1; done
  return 1
}

reg() { "$bin/harborline-reg" add "$@" /f >/dev/null; }

# Starts the exchange and tapisrv and writes Console's settings and data. $1 non-empty: quiet.
office_start() {
  local quiet=${1:-}
  # The exchange takes its call operations from a pipe written on descriptor 3. Its stations'
  # programming service takes the passcode the operator's Console logs in with.
  local passcode=1234
  mkfifo "$HARBORLINE_ROOT/exchange.in"
  "$bin/harborline-exchange" --demo --passcode "$passcode" --commands <"$HARBORLINE_ROOT/exchange.in" \
    >"$HARBORLINE_ROOT/exchange.out" 2>&1 &
  exchange_pid=$!
  exec 3>"$HARBORLINE_ROOT/exchange.in"
  wait_for '[[ -s "$HARBORLINE_ROOT/exchange.out" ]]' 50 ||
    { echo "[$office_tag] the test exchange did not start"; exit 1; }
  local port
  port=$(head -n 1 "$HARBORLINE_ROOT/exchange.out")
  [[ -n $quiet ]] || echo "[$office_tag] test exchange (demo device table) listening on 127.0.0.1 port $port"

  local key='HKLM\Software\Microsoft\Windows\CurrentVersion\Telephony\KESTREL'
  reg "$key" /v "IP Address" /t REG_SZ /d 127.0.0.1
  reg "$key" /v "Port No" /t REG_DWORD /d "$port"
  "$bin/harborline-lines" --add-provider KESTREL.TSP >/dev/null
  "$bin/tapisrv" &
  tapisrv_pid=$!
  wait_for '[[ -S "$HARBORLINE_ROOT/run/tapisrv.sock" ]]' 50 ||
    { echo "[$office_tag] tapisrv did not start"; exit 1; }
  if [[ -n $quiet ]]; then
    "$bin/harborline-lines" >/dev/null
  else
    echo "[$office_tag] tapisrv started; KESTREL connects and downloads the device table"
    "$bin/harborline-lines"
  fi

  local desk='HKLM\Software\Korvane Electronics\Orlen Desk'
  reg "$desk\Option" /v "Operator Tel" /t REG_SZ /d 200
  # The operator's station passcode, which the busy-lamp field's start logs in with.
  echo "$passcode" | "$bin/harborline-secret" "${desk#HKLM\\}\Option" "Stn Password"
  mkdir -p "$HARBORLINE_ROOT/data"
  local db
  for db in DID:Config BLF:BLF PBook:Pbook Log:CallLog; do
    reg "$desk\\${db%%:*}" /v DBPath /t REG_SZ /d "$HARBORLINE_ROOT/data/${db#*:}.mdb"
  done
  # The demo office's phone book, the operator's own BLF groups and the station groups shown.
  "$bin/harborline-demo-data" "$HARBORLINE_ROOT/data"
  # The DID table comes from the exchange, orbits are reported, messages are on, and external
  # callers are looked up in the phone book.
  reg "$desk\Option" /v "DID Info" /t REG_DWORD /d 1
  reg "$desk\Option" /v IMAutoLogin /t REG_DWORD /d 1
  reg "$desk\Option" /v "Info Message" /t REG_DWORD /d 1
  reg "$desk\IM" /v "Msg File" /t REG_SZ /d "$HARBORLINE_ROOT/data/messages.html"
  reg "$desk\Held" /v Park /t REG_DWORD /d 1
  reg "$desk\PBook" /v External /t REG_DWORD /d 1
}

# Waits for the busy-lamp field to come on line: its start has logged in to the exchange.
office_wait_blf() {
  wait_for 'grep -qs "CViewBLF::OnInitialUpdate\] end" "$HARBORLINE_ROOT"/log/Log/*' "$1" ||
    echo "[$office_tag] the busy-lamp field did not come on line"
}

# The office's calls, each operation through exchange_does (which the caller defines: it writes
# the operation to descriptor 3 and waits). The operator answers three calls: Ann's is parked in
# orbit 5, Bob's held, Carol's taken (her number is in the phone book); two more wait, while
# stations call each other and one sends the operator a message. $1: Dan's number, if another.
office_calls() {
  exchange_does "call 700 200 caller=01632960123 name=Ann did=8000"
  exchange_does "answer 200"
  exchange_does "orbit-park 200 5"
  exchange_does "call 701 200 caller=01632960456 name=Bob did=8001"
  exchange_does "answer 200"
  exchange_does "hold 200"
  exchange_does "call 710 200 caller=01632960789 name=Carol did=8002"
  exchange_does "answer 200"
  exchange_does "call 711 200 caller=${1:-01632960999} name=Dan did=8000"
  exchange_does "call 202 200"
  exchange_does "call 201 203"
  exchange_does "answer 203"
  exchange_does "call 301 205"
  exchange_does "message 201 200 Meeting with Northwind moved to 3 pm, room 2"
}
