#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A line of many stations over one mosquitto, on this machine:
#   bench/mqtt_line.sh [BUILD_DIR]      (STATIONS=20 ROUNDS=5 by default)
# STATIONS station processes, each writing examples/demo.qvl ROUNDS times to its 4
# simulated modules (one iomsim each, TCP, no line rate) with --mqtt; the broker is
# stopped and started again twice while they run. A consumer with a session the broker
# keeps collects the results. Prints: results expected, arrived (distinct ids) and
# duplicates; results per second through the broker; the spool's bytes per result; the
# time of a batch with --mqtt against without.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
stations=${STATIONS:-20}
rounds=${ROUNDS:-5}
cli=$build/iomconf-cli
sim=$build/iomsim
project=$root/examples/demo.qvl
work=$(mktemp -d)
pids=()
broker_pid=""
cleanup() {
  for p in "${pids[@]}" $broker_pid; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
url=mqtt://127.0.0.1:$port/bench
cat > "$work/mosquitto.conf" <<CONF
listener $port 127.0.0.1
allow_anonymous true
user $(id -un)
persistence true
persistence_location $work/
max_queued_messages 100000
CONF
start_broker() {
  mosquitto -c "$work/mosquitto.conf" >> "$work/mosquitto.log" 2>&1 &
  broker_pid=$!
  for _ in $(seq 100); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return; sleep 0.05; done
  echo "mosquitto did not start" >&2; exit 1
}
stop_broker() { kill "$broker_pid"; wait "$broker_pid" 2>/dev/null || true; broker_pid=""; }
now() { date +%s.%N; }

# The modules: 4 per station, one iomsim each.
declare -A lan
for s in $(seq "$stations"); do
  for m in 1 2 3 4; do
    "$sim" --tcp 0 > "$work/sim-$s-$m.out" 2>/dev/null &
    pids+=($!)
  done
done
for s in $(seq "$stations"); do
  args=""
  for m in 1 2 3 4; do
    for _ in $(seq 200); do grep -q '^tcp ' "$work/sim-$s-$m.out" 2>/dev/null && break; sleep 0.05; done
    args+=" --lan 127.0.0.1:$(awk '/^tcp /{print $2}' "$work/sim-$s-$m.out")"
  done
  lan[$s]=$args
done

start_broker
mosquitto_sub -p "$port" -c -i bench-consumer -q 1 -t 'bench/+/result' > "$work/results.jsonl" 2>/dev/null &
consumer=$!
pids+=($consumer)
sleep 0.3

# The time of one batch, with and without --mqtt (broker up, nothing else running).
batch() { XDG_STATE_HOME=$work/state-time "$cli" write "$project" ${lan[1]} --yes "$@" > /dev/null 2>&1; }
timed() {
  local start end
  start=$(now)
  for r in $(seq 10); do batch "$@"; done
  end=$(now)
  echo "($end - $start) / 10" | bc -l
}
batch; plain=$(timed); with=$(timed --mqtt "mqtt://127.0.0.1:$port/timing" --station timing)

# The run: every station at once, the broker stopped twice on the way.
expected=$((stations * rounds * 4))
start=$(now)
for s in $(seq "$stations"); do
  (
    for r in $(seq "$rounds"); do
      XDG_STATE_HOME=$work/state-$s "$cli" write "$project" ${lan[$s]} --yes --batch "r$r" \
        --mqtt "$url" --station "st$s" > /dev/null 2>> "$work/station-$s.log" || true
    done
  ) &
  pids+=($!)
done
station_pids=("${pids[@]: -$stations}")
for k in 1 2; do
  sleep 1.5
  stop_broker
  sleep 1.5
  start_broker
done
wait "${station_pids[@]}" || true
ran=$(echo "$(now) - $start" | bc -l)
# What waits in the spools goes now.
spooled=0
for s in $(seq "$stations"); do
  n=$(ls "$work/state-$s/iomconf/spool" 2>/dev/null | wc -l)
  spooled=$((spooled + n))
  [[ $n -eq 0 ]] || XDG_STATE_HOME=$work/state-$s "$cli" spool --send > /dev/null 2>&1 || true
done
for _ in $(seq 600); do
  [[ $(jq -r .id "$work/results.jsonl" 2>/dev/null | sort -u | wc -l) -ge $expected ]] && break
  sleep 0.1
done
total=$(echo "$(now) - $start" | bc -l)
arrived=$(jq -r .id "$work/results.jsonl" | sort -u | wc -l)
messages=$(wc -l < "$work/results.jsonl")

# The spool's size per result: one batch while no broker is there.
stop_broker
XDG_STATE_HOME=$work/state-spool "$cli" write "$project" ${lan[1]} --yes --mqtt "$url" --station spool > /dev/null 2>&1 || true
spool_bytes=$(cat "$work/state-spool/iomconf/spool/"*.json | wc -c)
spool_files=$(ls "$work/state-spool/iomconf/spool/" | wc -l)

# The broker path alone: 2000 results that wait in a spool, sent by `spool --send`.
start_broker
python3 - "$work/state-spool/iomconf/spool" "$work/state-burst/iomconf/spool" <<'PY'
import json, os, sys, glob
template = json.load(open(sorted(glob.glob(sys.argv[1] + "/*.json"))[0]))
os.makedirs(sys.argv[2])
for i in range(2000):
    e = dict(template, id="burst/%d" % i)
    e["topic"] = e["topic"].replace("/spool/", "/burst/")
    json.dump(e, open("%s/%d.json" % (sys.argv[2], i), "w"))
PY
start=$(now)
XDG_STATE_HOME=$work/state-burst "$cli" spool --send > /dev/null 2>&1
burst=$(echo "$(now) - $start" | bc -l)
burst_left=$(ls "$work/state-burst/iomconf/spool" | wc -l)

printf 'stations %d x 4 modules, %d rounds, broker stopped and started twice\n' "$stations" "$rounds"
printf 'results: expected %d, arrived %d distinct ids (%d messages, %d duplicates); %d were left in spools after the run\n' \
  "$expected" "$arrived" "$messages" $((messages - arrived)) "$spooled"
printf 'batches done in %.1f s, all results at the consumer after %.1f s: %.0f results/s\n' "$ran" "$total" \
  "$(echo "$arrived / $total" | bc -l)"
printf 'one batch of 4 modules: %.3f s without --mqtt, %.3f s with (%+.1f %%)\n' "$plain" "$with" \
  "$(echo "($with - $plain) * 100 / $plain" | bc -l)"
printf 'spool: %d bytes per result\n' $((spool_bytes / spool_files))
printf 'spool --send of 2000 waiting results: %.2f s, %.0f results/s acknowledged (%d left)\n' "$burst" \
  "$(echo "(2000 - $burst_left) / $burst" | bc -l)" "$burst_left"
[[ $arrived -eq $expected ]]
