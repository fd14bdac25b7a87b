#!/usr/bin/env bash
# The main job. Installs what is missing, builds, and runs the most complete
# end-to-end path that exists so far (the host shell with the condition form
# takes this place once it exists): the report server daemon starts on an
# empty SQLite database, receives a job request built the way the condition
# form builds it and re-encoded the way the form sends it, answers a job
# identification, saves and lists a condition scheme, and stops cleanly.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
source scripts/env.sh
cmake --preset debug >/dev/null
cmake --build --preset debug
bin=build/debug/bin
work=$(mktemp -d)
trap 'kill "$daemon" 2>/dev/null || true; rm -rf "$work"' EXIT

"$bin/reportcounterd" --port 0 --db "$work/reportcounter.db" 2>"$work/daemon.log" &
daemon=$!
for _ in $(seq 100); do
  grep -q 'listening on' "$work/daemon.log" && break
  sleep 0.1
done
server=$(sed -n 's/.*listening on \([0-9.:]*\).*/\1/p' "$work/daemon.log" | head -n1)
echo "== reportcounterd listening on $server"

# A one-time inspection report: environment 1..14, condition labels and values 1..7.
request='[{"low":1,"items":["INSP12",14,7,"01","DS","QVDB",{"date":46368.5},"INSP12S.Class1","R",1,{"date":46368.5},"",1,""]},
 {"low":1,"items":[["品号","sp01"],["检验类别","sp02"],["检验单号","sp03"],["签核","grpSignIn"],["页脚","grpNote"],["日期类型","cboDateType"],["制表日期","edPrintDate"]]},
 {"low":1,"items":[["\u0004","A01","A99"],["\u0005",["QC-001","外观检验"],["QC-002","尺寸检验"]],["\u0004","",""],
   ["每页打印签核",false,"","","",""],["每页打印页脚",false,"","","",""],[1,"YYYY/MM/DD"],"20261212"]}]'
sent=$(HALVEX_ACP=936 "$bin/halvexctl" variant from-codepage 936 "$request")
echo
echo "== Request: the job request, as the form sends it (every text through code page 936)"
"$bin/halvexctl" server call "$server" Request "[$sent]"

echo
echo "== A request of the wrong shape answers ERROR (ErrorDescript on the same connection says why)"
"$bin/halvexctl" server call "$server" Request '[[1,2]]'

echo
echo "== InsertConTable saves a condition scheme; the provider lists the user's schemes"
"$bin/halvexctl" server call "$server" InsertConTable '[["本月检验","DS","20261212","INSP12","sp01","A01\u0003A99",false]]'
echo "== Saving it again without the replace decision keeps the first one"
"$bin/halvexctl" server call "$server" InsertConTable '[["本月检验","DS","20261212","INSP12","sp01","A02\u0003A98",false]]'
"$bin/halvexctl" server schemes "$server" DS INSP12

kill -TERM "$daemon"
wait "$daemon" || true
echo
echo "== reportcounterd log"
cat "$work/daemon.log"
