/*
 * Dialog that builds a Relatorio for the chosen dates and shows it three ways: the bar chart, a
 * table with one row per authorization, and a text list of every case that does not match and
 * every source that could not be read. gera runs Monta with a progress callback that keeps the
 * event loop turning. It stores the result in relatorio_ and only then calls mostra. salva writes
 * that stored report, so the CSV and PDF buttons stay disabled until a report has been shown once.
 * parar_ is shared by the Parar button, reject and the callback, and is how a running report is
 * stopped.
 */
#include "relatorio/janela_relatorio.h"

#include <QApplication>
#include <QDateEdit>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/dialogs.h"
#include "platform/error.h"
#include "relatorio/grafico.h"

namespace relatorio {

namespace {

// Date field typed and shown as dd/MM/yyyy, the form the table and the command line also use, with
// a calendar to pick from.
QDateEdit* CampoData(QDate d, QWidget* pai) {
  auto* e = new QDateEdit(d, pai);
  e->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  e->setCalendarPopup(true);
  return e;
}

}  // namespace

JanelaRelatorio::JanelaRelatorio(const Fontes& fontes, QDate hoje, QWidget* parent)
    : QDialog(parent), fontes_(fontes) {
  setWindowTitle(QStringLiteral("Farmácia Popular - Relatório de autorizações"));
  resize(960, 680);
  auto* barra = new QHBoxLayout;
  // The period starts on the first day of hoje's month, so on a month's first day both fields hold
  // the same date.
  de = CampoData(QDate(hoje.year(), hoje.month(), 1), this);
  ate = CampoData(hoje, this);
  btnGerar = new QPushButton(QStringLiteral("&Gerar"), this);
  btnParar = new QPushButton(QStringLiteral("&Parar"), this);
  btnCsv = new QPushButton(QStringLiteral("Salvar &CSV..."), this);
  btnPdf = new QPushButton(QStringLiteral("Salvar P&DF..."), this);
  auto* fechar = new QPushButton(QStringLiteral("&Fechar"), this);
  progresso = new QProgressBar(this);
  progresso->setRange(0, 100);
  progresso->setVisible(false);
  btnParar->setVisible(false);
  barra->addWidget(new QLabel(QStringLiteral("De:"), this));
  barra->addWidget(de);
  barra->addWidget(new QLabel(QStringLiteral("Até:"), this));
  barra->addWidget(ate);
  barra->addWidget(btnGerar);
  barra->addWidget(btnParar);
  barra->addWidget(progresso, 1);
  barra->addStretch();
  barra->addWidget(btnCsv);
  barra->addWidget(btnPdf);
  barra->addWidget(fechar);

  totais = new QLabel(this);
  grafico = new Grafico(this);
  // Nine columns in the order mostra fills them; indices 5 and 6 are the two amounts it
  // right-aligns.
  tabela = new QTableWidget(0, 9, this);
  tabela->setHorizontalHeaderLabels({QStringLiteral("Data"), QStringLiteral("Cupom"), QStringLiteral("Autorização"),
                                     QStringLiteral("Paciente"), QStringLiteral("Itens"),
                                     QStringLiteral("Ministério"), QStringLiteral("Paciente (R$)"),
                                     QStringLiteral("Situação"), QStringLiteral("Não confere")});
  tabela->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tabela->setSelectionBehavior(QAbstractItemView::SelectRows);
  tabela->verticalHeader()->setVisible(false);
  tabela->horizontalHeader()->setStretchLastSection(true);
  inconsistencias = new QPlainTextEdit(this);
  inconsistencias->setReadOnly(true);

  auto* divisor = new QSplitter(Qt::Vertical, this);
  divisor->addWidget(grafico);
  divisor->addWidget(tabela);
  divisor->addWidget(inconsistencias);
  divisor->setSizes({220, 300, 120});
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(barra);
  layout->addWidget(totais);
  layout->addWidget(divisor, 1);

  connect(btnGerar, &QPushButton::clicked, this, [this] { gera(); });
  // Only sets the flag: the running Monta sees it at its next progress call, throws, and the
  // exception unwinds back into gera.
  connect(btnParar, &QPushButton::clicked, this, [this] { parar_ = true; });
  connect(btnCsv, &QPushButton::clicked, this, [this] { salva(false); });
  connect(btnPdf, &QPushButton::clicked, this, [this] { salva(true); });
  connect(fechar, &QPushButton::clicked, this, &QDialog::reject);
  btnCsv->setEnabled(false);
  btnPdf->setEnabled(false);
}

void JanelaRelatorio::gera() {
  // Cleared so that a stop left over from an earlier run or an earlier close does not end this
  // report at its first step.
  parar_ = false;
  // Disabled so that processEvents inside the callback cannot start a second report on top of this
  // one.
  btnGerar->setEnabled(false);
  btnParar->setVisible(true);
  progresso->setVisible(true);
  progresso->setValue(0);
  // A year of sales takes seconds: the window repaints and can be stopped
  // while the tables are read.
  auto passo = [this](double fracao) {
    // A call with zero leaves the bar where it is; a fraction such as 0.625 shows as 62.
    if (fracao > 0) progresso->setValue(int(fracao * 100));
    // Pending clicks are handled here, so Parar or closing the dialog sets parar_, and returning
    // false makes Monta throw.
    QApplication::processEvents();
    return !parar_;
  };
  try {
    // relatorio_ is replaced only when Monta returns, so a failed or stopped run leaves the
    // previous report on screen and in the save buttons.
    relatorio_ = Monta(fontes_, de->date(), ate->date(), passo);
    mostra();
  } catch (const std::exception& e) {
    // A stop through Parar also lands here, as the error Monta raises when the callback returns
    // false.
    if (isVisible()) platform::dialogs().message(platform::errorText(e));  // not once closed
  }
  // Runs after either branch, so the bar and Parar are hidden again and Gerar comes back.
  progresso->setVisible(false);
  btnParar->setVisible(false);
  btnGerar->setEnabled(true);
}

void JanelaRelatorio::reject() {
  // Set before closing, so a gera still running under processEvents stops at its next progress
  // call instead of going on in a hidden dialog.
  parar_ = true;
  QDialog::reject();
}

void JanelaRelatorio::mostra() {
  const Relatorio& r = relatorio_;
  grafico->mostra(r);
  tabela->setRowCount(int(r.linhas.size()));
  for (int k = 0; k < r.linhas.size(); ++k) {
    const Linha& l = r.linhas.at(k);
    // Each item reads as description x boxes, falling back to the product code when the ITEM table
    // gave no description.
    QStringList itens, casos;
    for (const Item& i : l.itens)
      itens << QStringLiteral("%1 x %2").arg(i.descricao.isEmpty() ? i.codigo : i.descricao).arg(i.caixas);
    for (const Inconsistencia& i : l.inconsistencias) casos << TextoCaso(i.caso);
    const QStringList celulas{l.data.toString(QStringLiteral("dd/MM/yyyy")), l.cupom, l.autorizacao, l.nomePaciente,
                              itens.join(QStringLiteral(", ")), Valor(l.ministerio), Valor(l.paciente),
                              l.situacao, casos.join(QStringLiteral(", "))};
    for (int c = 0; c < celulas.size(); ++c) {
      auto* item = new QTableWidgetItem(celulas.at(c));
      if (c == 5 || c == 6) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      // Every cell of a row with at least one case gets the same light red, so the whole row
      // stands out.
      if (!l.inconsistencias.isEmpty()) item->setBackground(QColor(0xff, 0xe4, 0xe1));
      tabela->setItem(k, c, item);
    }
  }
  tabela->resizeColumnsToContents();
  // Each arg fills the lowest placeholder left: the counts take %1 and %2, the two-argument call
  // puts the amounts in %3 and %4, and %5 gets the number of cases, not of rows.
  totais->setText(QStringLiteral("Autorizações: %1    Cancelamentos: %2    Ministério: R$ %3    Pacientes: R$ %4    "
                                 "Não confere: %5")
                      .arg(r.total.autorizacoes)
                      .arg(r.total.cancelamentos)
                      .arg(Valor(r.total.ministerio), Valor(r.total.paciente))
                      .arg(r.inconsistencias()));
  QStringList texto;
  for (const Linha& l : r.linhas)
    for (const Inconsistencia& i : l.inconsistencias)
      texto << QStringLiteral("%1 - %2: %3\n    %4")
                   .arg(l.data.toString(QStringLiteral("dd/MM/yyyy")), TextoCaso(i.caso), i.detalhe, OQueFazer(i.caso));
  for (const QString& i : r.ilegiveis) texto << QStringLiteral("Não pôde ser lido: ") + i;
  if (texto.isEmpty()) texto << QStringLiteral("Nada a conferir: cada autorização tem seu registro e sua cópia.");
  inconsistencias->setPlainText(texto.join(u'\n'));
  btnCsv->setEnabled(true);
  btnPdf->setEnabled(true);
}

void JanelaRelatorio::salva(bool pdf) {
  // The name comes from the stored report's period, not from the date fields, so it matches what
  // is saved even after the fields change.
  const QString nome = QStringLiteral("autorizacoes-%1-%2.%3")
                           .arg(relatorio_.de.toString(QStringLiteral("yyyyMMdd")),
                                relatorio_.ate.toString(QStringLiteral("yyyyMMdd")),
                                pdf ? QStringLiteral("pdf") : QStringLiteral("csv"));
  const QString arquivo = QFileDialog::getSaveFileName(
      this, pdf ? QStringLiteral("Salvar PDF") : QStringLiteral("Salvar CSV"), nome,
      pdf ? QStringLiteral("PDF (*.pdf)") : QStringLiteral("CSV (*.csv)"));
  // Empty when the file dialog is cancelled: nothing is written.
  if (arquivo.isEmpty()) return;
  try {
    pdf ? GravaPdf(relatorio_, arquivo) : GravaCsv(relatorio_, arquivo);
  } catch (const std::exception& e) {
    platform::dialogs().message(platform::errorText(e));
  }
}

}  // namespace relatorio
