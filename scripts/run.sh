#!/usr/bin/env bash
# The main job. Installs what is missing, builds, and runs the most complete
# end-to-end path that exists so far: a job request as the condition form will
# build it, re-encoded for the report server the way the form sends it
# (every text through code page 936), shown in the system's canonical form.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
source scripts/env.sh
cmake --preset debug >/dev/null
cmake --build --preset debug
ctl=build/debug/bin/halvexctl

request='[{"low":1,"items":["INSP12",14,7,"01","DS","QVDB",{"date":46368.5},"INSP12S.Class1","R"]},
 {"low":1,"items":[["品号","sp02"],["检验单号","sp03"],["制表日期","edPrintDate"]]},
 {"low":1,"items":[["\u0004","A01","A99"],["\u0005",["QC-001","外观检验"],["QC-002","尺寸检验"]],"20261212"]}]'

echo "== The code page of this system"
"$ctl" codepage
echo
echo "== A job request on a code page 936 system (simplified Chinese): sent unchanged"
HALVEX_ACP=936 "$ctl" variant from-codepage 936 "$request"
echo
echo "== The same request on a code page 950 system (traditional Chinese): the bytes are read as 936"
HALVEX_ACP=950 "$ctl" variant from-codepage 936 "$request"
