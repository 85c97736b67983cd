/*
 * Runs the report from the command line. It reads the two dates and the optional output files from
 * args, then builds the report from the program's settings with no progress callback. It prints
 * the totals and each case to stdout and writes the CSV and PDF. Usage errors return before any
 * table is read.
 */
#include "relatorio/linha_comando.h"

#include <cstdio>

#include "platform/error.h"
#include "relatorio/grafico.h"
#include "relatorio/relatorio.h"

namespace relatorio {

namespace {

void Escreve(std::FILE* f, const QString& t) { std::fprintf(f, "%s\n", t.toUtf8().constData()); }

}  // namespace

int LinhaDeComando(const QStringList& args) {
  QString csv, pdf;
  QStringList datas;
  for (int i = 0; i < args.size(); ++i) {
    // An option needs a value after it: --csv as the last argument, or any other word starting
    // with '-', empties datas and ends in the usage message.
    if ((args.at(i) == u"--csv" || args.at(i) == u"--pdf") && i + 1 < args.size()) {
      (args.at(i) == u"--csv" ? csv : pdf) = args.at(i + 1);
      ++i;
    } else if (!args.at(i).startsWith(u'-')) {
      datas << args.at(i);
    } else {
      datas.clear();
      break;
    }
  }
  // Exactly two dates; none, one or three give exit code 2.
  if (datas.size() != 2) {
    Escreve(stderr, QStringLiteral("uso: fpopular --relatorio DE ATE [--csv ARQUIVO] [--pdf ARQUIVO]\n"
                                   "  DE e ATE no formato dd/mm/aaaa"));
    return 2;
  }
  const QDate de = QDate::fromString(datas.at(0), QStringLiteral("dd/MM/yyyy"));
  const QDate ate = QDate::fromString(datas.at(1), QStringLiteral("dd/MM/yyyy"));
  // Checks both so the message names the text that failed; DE after ATE passes here and makes
  // Monta throw, which gives exit code 1.
  for (const auto& [data, texto] : {std::pair{de, datas.at(0)}, std::pair{ate, datas.at(1)}}) {
    if (!data.isValid()) {
      Escreve(stderr, QStringLiteral("fpopular: data inválida: %1 (use dd/mm/aaaa)").arg(texto));
      return 2;
    }
  }
  Relatorio r;
  try {
    // No callback, so this run cannot be stopped; a failing FontesDoPrograma also lands in the
    // catch.
    r = Monta(FontesDoPrograma(), de, ate);
  } catch (const std::exception& e) {
    Escreve(stderr, QStringLiteral("fpopular: ") + platform::errorText(e));
    return 1;
  }
  Escreve(stdout, QStringLiteral("período %1 a %2: %3 autorizações, %4 cancelamentos, Ministério R$ %5, "
                                 "pacientes R$ %6, %7 não confere(m)")
                      .arg(datas.at(0), datas.at(1))
                      .arg(r.total.autorizacoes)
                      .arg(r.total.cancelamentos)
                      .arg(Valor(r.total.ministerio), Valor(r.total.paciente))
                      .arg(r.inconsistencias()));
  for (const Linha& l : r.linhas)
    for (const Inconsistencia& i : l.inconsistencias)
      Escreve(stdout, QStringLiteral("não confere: %1 - %2: %3")
                          .arg(l.data.toString(QStringLiteral("dd/MM/yyyy")), TextoCaso(i.caso), i.detalhe));
  int saida = 0;
  // Unreadable sources still leave a report, but make the exit code 1.
  for (const QString& i : r.ilegiveis) {
    Escreve(stderr, QStringLiteral("não pôde ser lido: ") + i);
    saida = 1;
  }
  // One try for both files: a CSV that cannot be written skips the PDF.
  try {
    if (!csv.isEmpty()) {
      GravaCsv(r, csv);
      Escreve(stdout, QStringLiteral("CSV em ") + csv);
    }
    if (!pdf.isEmpty()) {
      GravaPdf(r, pdf);
      Escreve(stdout, QStringLiteral("PDF em ") + pdf);
    }
  } catch (const std::exception& e) {
    Escreve(stderr, QStringLiteral("fpopular: ") + platform::errorText(e));
    saida = 1;
  }
  return saida;
}

}  // namespace relatorio
