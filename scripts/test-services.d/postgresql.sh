# Sourced by scripts/test: a throw-away PostgreSQL cluster on a free local port for the
# account service tests, exported as TOVIK_TEST_PG; stopped and removed afterwards.
tovik_pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
if [[ -z "$tovik_pg_bin" ]]; then
  echo "PostgreSQL is not installed: the account service's PostgreSQL tests will be skipped"
else
  tovik_pg_dir=$(mktemp -d /tmp/tovik-pg.XXXXXX)
  tovik_pg_run() {
    if [[ $(id -u) -eq 0 ]]; then runuser -u postgres -- "$@"; else "$@"; fi
  }
  [[ $(id -u) -eq 0 ]] && chown postgres "$tovik_pg_dir"
  tovik_pg_port=0
  for _ in $(seq 50); do
    p=$((20000 + RANDOM % 20000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then tovik_pg_port=$p; break; fi
  done
  tovik_pg_run "$tovik_pg_bin/initdb" -D "$tovik_pg_dir/data" -U tovik --auth=trust -E UTF8 --no-sync >"$tovik_pg_dir/initdb.log"
  tovik_pg_run "$tovik_pg_bin/pg_ctl" -D "$tovik_pg_dir/data" -l "$tovik_pg_dir/server.log" -w \
    -o "-p $tovik_pg_port -k $tovik_pg_dir -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=500" start >/dev/null
  add_cleanup "tovik_pg_run '$tovik_pg_bin/pg_ctl' -D '$tovik_pg_dir/data' -m immediate stop >/dev/null; rm -rf '$tovik_pg_dir'"
  tovik_pg_run "$tovik_pg_bin/createdb" -h 127.0.0.1 -p "$tovik_pg_port" -U tovik tovik_test
  export TOVIK_TEST_PG="postgresql://tovik@127.0.0.1:$tovik_pg_port/tovik_test"
  echo "PostgreSQL for the tests: $TOVIK_TEST_PG"
fi
