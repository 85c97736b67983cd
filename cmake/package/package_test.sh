#!/usr/bin/env bash
# The package as a technician gets it: built with CPack from the build tree
# given, unpacked into a scratch root, its program's check run over a demo
# shop made by its own demo-shop, and lintian run on it (errors fail).
set -euo pipefail
build="$1"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/fpopular-pacote.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

(cd "$build" && cpack -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; exit 1; }
deb="$(ls "$scratch"/out/fpopular_*_amd64.deb)"
echo "pacote: $(basename "$deb") ($(du -h "$deb" | cut -f1))"

depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
for lib in libqt6core6 libqt6widgets6 libsqlite3-0 qt6-translations-l10n; do
  grep -q "$lib" <<<"$depends" || { echo "falta a dependência $lib" >&2; exit 1; }
done
if grep -q -- '-dev' <<<"$depends"; then echo "depende de um pacote -dev" >&2; exit 1; fi
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles | grep -qx /etc/fpopular/QxECF.ini \
  || { echo "QxECF.ini não é arquivo de configuração" >&2; exit 1; }

root="$scratch/raiz"
dpkg-deb -x "$deb" "$root"
for f in usr/bin/fpopular usr/lib/fpopular/fpopular usr/lib/fpopular/libqx_ecf_simulador.so \
         usr/bin/xbase-tool usr/bin/sql-tool usr/bin/ecf-sim usr/bin/autorizador-sim usr/bin/demo-shop \
         etc/fpopular/QxECF.ini usr/share/applications/fpopular.desktop \
         usr/share/icons/hicolor/scalable/apps/fpopular.svg usr/share/doc/fpopular/README.md; do
  [ -e "$root/$f" ] || { echo "falta no pacote: /$f" >&2; exit 1; }
done

# Installed, the program folder's QxECF.ini links to /etc/fpopular; unpacked
# under $root it is pointed at $root/etc, as an installation there would be.
# The demo shop's settings go through that link; the simulated printer is the
# packaged library.
programa="$root/usr/lib/fpopular"
[ "$(readlink "$programa/QxECF.ini")" = /etc/fpopular/QxECF.ini ] \
  || { echo "QxECF.ini do programa não aponta para /etc/fpopular/QxECF.ini" >&2; exit 1; }
ln -sfn "$root/etc/fpopular/QxECF.ini" "$programa/QxECF.ini"
drive_c="$scratch/c"
mkdir -p "$drive_c/FPopular"
export QX_DRIVE_C="$drive_c" QX_ECF_SIM_DIR="$programa"
"$root/usr/bin/demo-shop" --dados "$drive_c/Loja/dados" --programa "$programa" >/dev/null
[ -L "$programa/QxECF.ini" ] || { echo "QxECF.ini deixou de ser um link" >&2; exit 1; }
grep -q '^LOGIN=drogariademo' "$root/etc/fpopular/QxECF.ini"
QX_ECF_LIBRARY="$programa/libqx_ecf_simulador.so" "$root/usr/bin/fpopular" --verificar

lintian_out="$scratch/lintian.txt"
lintian --fail-on error --tag-display-limit 0 "$deb" >"$lintian_out" 2>&1 || { cat "$lintian_out"; exit 1; }
echo "lintian: sem erros; avisos:"
cat "$lintian_out"
