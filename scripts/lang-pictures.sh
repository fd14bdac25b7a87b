#!/bin/bash
# The pictures docs/lang-*.png of each client language: the form with typed
# notes and sign-in names, the job-queue viewer with the report the design
# button produced, and that report's first page. Run after a debug build;
# the sign-in boxes (Qt's own buttons) come from host_windows_test with
# HALVEX_SCREENSHOTS=docs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/debug
source "$root/scripts/env.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for cp in 936 950 437; do
  case $cp in
    936) note="来料批次：合格，准予入库"; signer="黄晓燕" ;;
    950) note="來料批次：合格，準予入庫"; signer="黃曉燕" ;;
    437) note="Lieferant Müller Søn, Zürich — 苏州恒信精密机械有限公司"; signer="José Núñez" ;;
  esac
  home=$work/home-$cp
  "$build/bin/halvex" init --home "$home" --lang $cp >/dev/null
  ln -sf "$build/lib/INSP12C.so" "$home/C_PKG/INSP12C.so"
  cat > "$work/session-$cp.jsonl" <<EOS
{"do":"open","program":"INSP12"}
{"do":"lookup","pick":["IQC01","IQC03"]}
{"do":"key","key":"F2","in":"sp01:list"}
{"do":"click","on":"tsOption2"}
{"do":"set","path":"edNote1.Text","value":""}
{"do":"set","path":"edSignIn1.Text","value":""}
{"do":"type","into":"edNote1","text":"$note"}
{"do":"type","into":"edSignIn1","text":"$signer"}
{"do":"screenshot","file":"$root/docs/lang-form-$cp.png"}
{"do":"click","on":"btnDesign"}
{"do":"wait","ms":2500}
{"do":"screenshot","window":"QueueManagerC","file":"$root/docs/lang-queue-$cp.png"}
EOS
  XDG_CACHE_HOME=$work/cache-$cp "$build/bin/halvex" --home "$home" --script "$work/session-$cp.jsonl" >/dev/null
  pdf=$(ls "$home"/reports/*/*.pdf | head -1)
  pdftoppm -png -r 90 -f 1 -l 1 -singlefile "$pdf" "$root/docs/lang-report-$cp"
done
