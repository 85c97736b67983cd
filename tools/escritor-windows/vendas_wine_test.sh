#!/usr/bin/env bash
# Whole sales against a Windows authorizer under real Wine: the simulated
# authorizer hands each answer to escritor-windows.exe, which writes it as a
# Windows program does. Each sale is a pre-authorization, its confirmation
# and the cancellation of the confirmed sale. Each sale must end exactly as the same sale with
# atomic answers: same rows, same archive copy, same tape (times, dates and
# authorization codes aside, which differ from run to run).
#
#   vendas_wine_test.sh BUILD_DIR
#
# Exit 77 (skipped) without wine or the Windows writer.
set -euo pipefail
build="$(cd "${1:?informe a pasta de build}" && pwd)"
raiz="$(cd "$(dirname "$0")/../.." && pwd)"
exe="$build/tools/escritor-windows/escritor-windows.exe"
if ! command -v wine >/dev/null || [ ! -f "$exe" ]; then
  echo "SKIP: wine ou escritor-windows.exe ausente (scripts/setup-deps instala o wine e o mingw-w64)"
  exit 77
fi

tmp="$(mktemp -d /tmp/vendas-wine.XXXXXX)"
export WINEPREFIX="$tmp/wine" DISPLAY= WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all
unset QX_DRIVE_C
fim() {
  # No Wine process may outlive the test.
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  if [ "${manter:-0}" = 0 ]; then rm -rf "$tmp"; fi
}
trap fim EXIT

inicio=$(date +%s)
# Wine's background processes inherit our descriptors: output to files only.
wineboot -i >"$tmp/wineboot.log" 2>&1 </dev/null
wineserver -w
echo "prefixo do Wine pronto em $(( $(date +%s) - inicio )) s"

# Times, dates and authorization codes vary between runs; all else must not.
normaliza() {
  sed -E -e 's#[0-9]{2}/[0-9]{2}/[0-9]{2,4}#DD/MM/AAAA#g' -e 's#[0-9]{2}:[0-9]{2}(:[0-9]{2})?#HH:MM:SS#g' \
         -e 's#[0-9]{3}\.[0-9]{3}\.[0-9]{3}\.[0-9]{3}\.[0-9]{3}#CODIGO#g' \
         -e 's#\b20[0-9]{6}\b#AAAAMMDD#g' -e 's#-[0-9]{6}\.pdf#-HHMMSS.pdf#g'
}

# What a sale leaves behind, in comparable form.
resultado() {
  local dir="$1" troca="$2"
  for t in ECFMOVIM ECFARQGE; do
    echo "== $t"
    "$build/tools/xbase-tool/xbase-tool" dump "$dir/c/Loja/dados/$t.DBF" --csv
  done
  # The cancellation's printout is a PDF stamped with its time: its name only.
  (cd "$troca/ARQ" && find . -type f | sort) | while read -r f; do
    echo "== arquivo $f"
    case "$f" in *.pdf) ;; *) cat "$troca/ARQ/$f" ;; esac
  done
  echo "== bobina"
  cat "$dir/c/Loja/FPopular/bobina.txt"
}

falhou=0
venda() {
  local nome="$1" autorizador="$2" falhas="$3"
  local dir="$tmp/$nome" troca="$WINEPREFIX/drive_c/FPopular"
  [ "$autorizador" = windows ] || troca="$dir/c/FPopular"
  rm -rf "$WINEPREFIX/drive_c/FPopular"
  local t0 rc=0
  t0=$(date +%s)
  QX_BUILD_DIR="$build" "$raiz/scripts/demo" --headless --dir "$dir" --autorizador "$autorizador" \
    --cancelar ${falhas:+--falhas "$falhas"} >"$tmp/$nome.log" 2>&1 </dev/null || rc=$?
  echo "venda $nome: código $rc em $(( $(date +%s) - t0 )) s"
  if [ "$rc" != 0 ]; then
    echo "venda $nome FALHOU:"; cat "$tmp/$nome.log" "$dir/autorizador.log"; falhou=1; return
  fi
  resultado "$dir" "$troca" | normaliza >"$tmp/$nome.resultado"
  if grep -q "Requisição nova com a resposta anterior ainda sendo gravada" "$dir/autorizador.log"; then
    echo "venda $nome FALHOU: o programa começou a troca seguinte com a resposta ainda sendo gravada"
    falhou=1
  fi
  if [ "$autorizador" = windows ]; then
    # How long after CloseHandle each answer was taken (a figure, not a check).
    paste <(sed -n 's/^fechado \([0-9]*\).*/\1/p' "$dir/autorizador.log") \
          <(sed -n 's/^espera: retorno lido (relógio \([0-9]*\) ms)/\1/p' "$tmp/$nome.log") |
      while read -r fechado lido; do
        [ -n "$lido" ] || continue  # the cancellation's wait is not timed by the demo
        echo "venda $nome: retorno lido $(( lido - fechado )) ms depois do CloseHandle"
      done
    if ! grep -q "fechado" "$dir/autorizador.log"; then
      echo "venda $nome FALHOU: nenhuma resposta passou pelo escritor-windows"; falhou=1; return
    fi
  fi
  if ! diff -u "$tmp/atomica.resultado" "$tmp/$nome.resultado"; then
    echo "venda $nome FALHOU: termina diferente da venda com respostas atômicas"; falhou=1
  fi
}

venda atomica simulado ""
# Pieces with pauses longer than the 1 s poll.
venda pedacos windows "--pedacos 4 --pausa-pedacos 1.5"
# The handle held after writing: a client that took the answer at once would
# start the next exchange while the writer still has the previous answer.
venda segurada windows "--pedacos 2 --pausa-pedacos 1.2 --segurar 3"
# LockFile over the answer while it is written.
venda lockfile windows "--pedacos 3 --pausa-pedacos 1.2 --lockfile"

echo "testes no Wine: $(( $(date +%s) - inicio )) s no total"
if [ "$falhou" != 0 ]; then manter=1; echo "arquivos mantidos em $tmp"; fi
exit "$falhou"
