#include "relatorio/relatorio.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QDateEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <tuple>

#include "loja_demo.h"
#include "mes_demo.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "relatorio/grafico.h"
#include "relatorio/janela_relatorio.h"
#include "platform/error.h"
#include "platform/files.h"

namespace {

using demoshop::ItemAutorizado;
using demoshop::VendaAutorizada;
using relatorio::Caso;

const QString kLosartana = QStringLiteral("7896004703398");
const QString kMetformina = QStringLiteral("7896422506359");
const QString kAtenolol = QStringLiteral("7891058001346");

QString Numero(int n) {
  const QString d = QStringLiteral("%1").arg(n, 15, 10, QChar(u'0'));
  return d.mid(0, 3) + u'.' + d.mid(3, 3) + u'.' + d.mid(6, 3) + u'.' + d.mid(9, 3) + u'.' + d.mid(12, 3);
}

class Relatorio : public ::testing::Test {
 protected:
  void SetUp() override {
    dados = tmp.filePath("dados");
    arquivo = tmp.filePath("ARQ");
    QDir().mkpath(arquivo);
    loja = std::make_unique<demoshop::LojaDemo>(dados);
    for (const demoshop::Produto& p : demoshop::ProdutosDemo()) loja->adiciona(p);
    fontes = {dados, arquivo, QStringLiteral("11222333000181")};
  }

  VendaAutorizada Venda(const char* cupom, int dia, int numero, QList<ItemAutorizado> itens) {
    return {cupom, QDate(2026, 3, dia), Numero(numero), QStringLiteral("MARIA APARECIDA DOS SANTOS"),
            QStringLiteral("52998224725"), QStringLiteral("123456"), QStringLiteral("MG - Minas Gerais"), itens};
  }
  // Recorded in the shop and archived, as a sound confirmation leaves it.
  void Completa(const VendaAutorizada& v) {
    demoshop::RegistraVenda(*loja, v);
    demoshop::ArquivaAutorizacao(arquivo, v);
  }

  relatorio::Relatorio Marco() {
    return relatorio::Monta(fontes, QDate(2026, 3, 1), QDate(2026, 3, 31));
  }

  static QList<Caso> Casos(const relatorio::Relatorio& r) {
    QList<Caso> casos;
    for (const relatorio::Linha& l : r.linhas)
      for (const relatorio::Inconsistencia& i : l.inconsistencias) casos << i.caso;
    return casos;
  }

  // Every file under a folder with its contents' hash and time.
  static QStringList Retrato(const QString& pasta) {
    QStringList r;
    QDirIterator it(pasta, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString f = it.next();
      QFile arq(f);
      arq.open(QIODevice::ReadOnly);
      r << f + u' ' + QCryptographicHash::hash(arq.readAll(), QCryptographicHash::Sha1).toHex() + u' ' +
               QFileInfo(f).lastModified().toString(Qt::ISODateWithMs);
    }
    r.sort();
    return r;
  }

  QTemporaryDir tmp;
  QString dados, arquivo;
  std::unique_ptr<demoshop::LojaDemo> loja;
  relatorio::Fontes fontes;
};

// Three sales worked out by hand: 15,50 + 3,10 whole; a partial confirmation
// paying only its first item (20,00 + 4,00); a cancelled one counting nothing.
TEST_F(Relatorio, SmallMonthTotalsAsWorkedOutByHand) {
  Completa(Venda("000101", 1, 1, {{kLosartana, 1, 1000, 200}, {kMetformina, 2, 550, 110}}));
  Completa(Venda("000102", 2, 2, {{kAtenolol, 1, 2000, 400}, {kLosartana, 1, 700, 100, false}}));
  Completa(Venda("000103", 2, 3, {{kMetformina, 1, 800, 200}}));
  demoshop::ArquivaCancelamento(arquivo, Numero(3), false);
  VendaAutorizada abril = Venda("000104", 1, 9, {{kMetformina, 1, 800, 200}});
  abril.data = QDate(2026, 4, 1);
  Completa(abril);

  const relatorio::Relatorio r = Marco();
  ASSERT_EQ(r.linhas.size(), 3);
  EXPECT_TRUE(r.ilegiveis.isEmpty()) << r.ilegiveis.join(u'\n').toStdString();
  EXPECT_TRUE(Casos(r).isEmpty());
  EXPECT_EQ(r.linhas.at(1).situacao, relatorio::kAutorizadaParcial);
  EXPECT_EQ(r.linhas.at(2).situacao, relatorio::kCancelada);
  EXPECT_EQ(r.total.autorizacoes, 3);
  EXPECT_EQ(r.total.cancelamentos, 1);
  EXPECT_EQ(relatorio::Valor(r.total.ministerio), "35,50");
  EXPECT_EQ(relatorio::Valor(r.total.paciente), "7,10");
  const relatorio::TotalDia dia2 = r.porDia.value(QDate(2026, 3, 2));
  EXPECT_EQ(dia2.autorizacoes, 2);
  EXPECT_EQ(dia2.cancelamentos, 1);
  EXPECT_EQ(relatorio::Valor(dia2.ministerio), "20,00");
  EXPECT_EQ(relatorio::Valor(dia2.paciente), "4,00");
  EXPECT_EQ(r.linhas.at(1).itens.at(1).descricao, "LOSARTANA POTASSICA 50MG C/30 COMP");

  const QList<QByteArray> csv = relatorio::Csv(r).split('\n');
  EXPECT_EQ(csv.at(0),
            "data;cupom;autorizacao;paciente;cpf;crm;uf;itens;valor_ministerio;valor_paciente;situacao;inconsistencia\r");
  EXPECT_EQ(csv.at(1), "01/03/2026;000101;000.000.000.000.001;MARIA APARECIDA DOS SANTOS;52998224725;123456;MG;"
                       "7896004703398 x 1|7896422506359 x 2;15,50;3,10;autorizada;\r");
}

// One case of each kind planted in an otherwise clean month: each is flagged
// once, on the line it concerns; without them nothing is flagged. Copies
// named with the day after the sale's (confirmed after midnight) match it.
TEST_F(Relatorio, EveryMismatchOfAMonthIsFlaggedOnce) {
  for (int k = 0; k < 5; ++k)
    Completa(Venda(QByteArray::number(200 + k).rightJustified(6, '0').constData(), 3 + k, 100 + k,
                   {{kLosartana, 1, 1161, 129}}));
  // Confirmed after midnight, on the 8th and on the month's last day.
  for (const auto& [cupom, dia, numero] : {std::tuple{"000206", 8, 206}, std::tuple{"000207", 31, 207}}) {
    VendaAutorizada v = Venda(cupom, dia, numero, {{kLosartana, 1, 1161, 129}});
    demoshop::RegistraVenda(*loja, v);
    v.data = v.data.addDays(1);
    demoshop::ArquivaAutorizacao(arquivo, v);
  }
  const relatorio::Relatorio limpo = Marco();
  EXPECT_TRUE(Casos(limpo).isEmpty());
  EXPECT_TRUE(limpo.ilegiveis.isEmpty()) << limpo.ilegiveis.join(u'\n').toStdString();
  EXPECT_EQ(relatorio::Valor(limpo.total.ministerio), "81,27");  // 7 x 11,61, the midnight ones included
  EXPECT_TRUE(Casos(relatorio::Monta(fontes, QDate(2026, 4, 1), QDate(2026, 4, 30))).isEmpty());

  // Recorded, never archived; the next day's sale under the same coupon
  // number has its own copy, which is not this one's.
  demoshop::RegistraVenda(*loja, Venda("000301", 10, 301, {{kAtenolol, 1, 576, 64}}));
  Completa(Venda("000301", 11, 311, {{kAtenolol, 1, 576, 64}}));
  // Authorized and archived, never recorded.
  demoshop::ArquivaAutorizacao(arquivo, Venda("000302", 11, 302, {{kAtenolol, 1, 576, 64}}));
  // The row and its copy disagree on the number.
  const VendaAutorizada diferente = Venda("000303", 12, 303, {{kAtenolol, 1, 576, 64}});
  demoshop::RegistraVenda(*loja, diferente);
  demoshop::ArquivaAutorizacao(arquivo, diferente, Numero(3030));
  // A cancellation of a number nobody recorded, written in the period.
  demoshop::ArquivaCancelamento(arquivo, Numero(304), false);
  QFile c(arquivo + "/Cancelados/C" + Numero(304) + ".TXT");
  ASSERT_TRUE(c.open(QIODevice::ReadWrite));
  ASSERT_TRUE(c.setFileTime(QDateTime(QDate(2026, 3, 14), QTime(10, 0)), QFileDevice::FileModificationTime));
  c.close();
  // One number on two rows, both archived.
  Completa(Venda("000305", 15, 305, {{kAtenolol, 1, 576, 64}}));
  Completa(Venda("000306", 16, 305, {{kAtenolol, 1, 576, 64}}));
  // Confirmed after midnight under another number than the row's: the copy
  // is the sale's all the same (no sale of the 21st has the coupon).
  VendaAutorizada depois = Venda("000309", 20, 309, {{kAtenolol, 1, 576, 64}});
  demoshop::RegistraVenda(*loja, depois);
  depois.data = QDate(2026, 3, 21);
  demoshop::ArquivaAutorizacao(arquivo, depois, Numero(3090));

  const relatorio::Relatorio r = Marco();
  EXPECT_TRUE(r.ilegiveis.isEmpty()) << r.ilegiveis.join(u'\n').toStdString();
  QList<Caso> casos = Casos(r);
  std::sort(casos.begin(), casos.end());
  EXPECT_EQ(casos, (QList<Caso>{Caso::SemCopiaR, Caso::SemRegistro, Caso::NumeroDiferente, Caso::NumeroDiferente,
                                Caso::CancelamentoSemRegistro, Caso::NumeroRepetido}));
  EXPECT_EQ(r.inconsistencias(), 6);
  auto linha = [&](const QString& autorizacao) {
    for (const relatorio::Linha& l : r.linhas)
      if (l.autorizacao == autorizacao) return l;
    return relatorio::Linha();
  };
  EXPECT_EQ(linha(Numero(301)).inconsistencias.at(0).caso, Caso::SemCopiaR);
  EXPECT_EQ(linha(Numero(302)).cupom, "000302");
  EXPECT_EQ(relatorio::Valor(linha(Numero(302)).ministerio), "5,76");
  EXPECT_EQ(linha(Numero(303)).inconsistencias.at(0).caso, Caso::NumeroDiferente);
  EXPECT_TRUE(linha(Numero(309)).inconsistencias.at(0).detalhe.contains("R000309-20260321.TXT"));
  EXPECT_EQ(linha(Numero(304)).situacao, relatorio::kCancelada);
  EXPECT_EQ(linha(Numero(304)).data, QDate(2026, 3, 14));
  EXPECT_TRUE(linha(Numero(305)).inconsistencias.at(0).detalhe.contains("000306"));
  // The CSV names each case in its last column.
  const QString csv = platform::fromAnsi(relatorio::Csv(r));
  EXPECT_TRUE(csv.contains(";autorizada pelo programa sem registro na loja\r\n"));
  EXPECT_TRUE(csv.contains(QStringLiteral(";autorizada sem a cópia R no arquivo\r\n")));
  EXPECT_TRUE(relatorio::Csv(r).contains("c\xf3pia"));  // Windows-1252
}

// Unreadable copies are named and the rest stands; an empty period is an
// empty report; the dates and the sales table are checked; nothing is written.
TEST_F(Relatorio, BadInputIsNamedAndNothingIsWritten) {
  Completa(Venda("000401", 5, 401, {{kLosartana, 1, 1161, 129}}));
  Completa(Venda("000402", 6, 402, {{kLosartana, 1, 1161, 129}}));
  Completa(Venda("000403", 7, 403, {{kLosartana, 1, 1161, 129}}));
  platform::files::writeTextFile(arquivo + "/P000401-20260305.TXT", {});                    // empty
  platform::files::writeTextFile(arquivo + "/R000402-20260306.TXT", {"Bom dia"});           // not an answer
  QStringList cortado = platform::files::readTextFile(arquivo + "/P000403-20260307.TXT");
  cortado[1] = cortado[1].left(30);
  platform::files::writeTextFile(arquivo + "/P000403-20260307.TXT", cortado);               // cut

  const QStringList antes = Retrato(tmp.path());
  const relatorio::Relatorio r = Marco();
  EXPECT_EQ(Retrato(tmp.path()), antes);
  ASSERT_EQ(r.ilegiveis.size(), 3) << r.ilegiveis.join(u'\n').toStdString();
  EXPECT_TRUE(r.ilegiveis.join(" ").contains("P000401-20260305.TXT: arquivo vazio"));
  EXPECT_TRUE(r.ilegiveis.join(" ").contains("não é uma resposta do Autorizador"));
  EXPECT_TRUE(r.ilegiveis.join(" ").contains("linha 2 cortada"));
  EXPECT_EQ(r.linhas.size(), 3);
  EXPECT_TRUE(Casos(r).isEmpty());  // an unreadable copy is not a missing one

  const relatorio::Relatorio vazio = relatorio::Monta(fontes, QDate(2026, 1, 1), QDate(2026, 1, 31));
  EXPECT_TRUE(vazio.linhas.isEmpty());
  EXPECT_EQ(vazio.total.autorizacoes, 0);
  EXPECT_EQ(relatorio::Csv(vazio).count('\n'), 1);

  try {
    relatorio::Monta(fontes, QDate(2026, 3, 31), QDate(2026, 3, 1));
    ADD_FAILURE() << "DE after ATE accepted";
  } catch (const platform::Error& e) {
    EXPECT_EQ(platform::errorText(e), "A data inicial (31/03/2026) é posterior à final (01/03/2026).");
  }
  ASSERT_TRUE(QFile::remove(dados + "/ECFMOVIM.DBF"));
  try {
    Marco();
    ADD_FAILURE() << "missing ECFMOVIM accepted";
  } catch (const platform::Error& e) {
    EXPECT_TRUE(platform::errorText(e).startsWith("As vendas da loja (ECFMOVIM) não puderam ser lidas"));
  }
}

// The window over a demo month: the rows, the totals line and the list of
// what does not match; a bad period goes to a message and keeps the last
// report. QX_CAPTURA names a PNG to receive the window (the README's).
TEST_F(Relatorio, WindowShowsTheMonthAndItsMismatchesAndThePdfIsWritten) {
  const int vendas = demoshop::RegistraMesDemo(*loja, arquivo, QDate(2026, 4, 1), 700001);
  demoshop::RegistraVenda(*loja, Venda("000301", 10, 301, {{kAtenolol, 1, 576, 64}}));  // no R copy
  platform::ScopedDialogs dialogos;
  relatorio::JanelaRelatorio janela(fontes, QDate(2026, 3, 31));
  janela.resize(1000, 700);
  janela.show();
  EXPECT_EQ(janela.de->date(), QDate(2026, 3, 1));
  janela.btnGerar->click();
  EXPECT_TRUE(dialogos.recorder.texts().isEmpty()) << dialogos.recorder.texts().join(u'\n').toStdString();
  const relatorio::Relatorio& r = janela.relatorio();
  EXPECT_EQ(janela.tabela->rowCount(), r.linhas.size());
  EXPECT_EQ(r.total.autorizacoes, vendas + 1);  // 2 to 31 March, and 000301
  EXPECT_EQ(r.total.cancelamentos, 2);
  EXPECT_EQ(r.inconsistencias(), 1);
  EXPECT_TRUE(janela.totais->text().contains(QStringLiteral("Não confere: 1")));
  EXPECT_TRUE(janela.inconsistencias->toPlainText().contains(relatorio::OQueFazer(Caso::SemCopiaR)));
  if (const QByteArray captura = qgetenv("QX_CAPTURA"); !captura.isEmpty()) janela.grab().save(captura);

  const QString pdf = tmp.filePath("marco.pdf");
  relatorio::GravaPdf(r, pdf);
  QFile f(pdf);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.read(5) == "%PDF-");

  janela.de->setDate(QDate(2026, 4, 1));
  janela.btnGerar->click();
  EXPECT_EQ(dialogos.recorder.texts(),
            QStringList{QStringLiteral("A data inicial (01/04/2026) é posterior à final (31/03/2026).")});
  EXPECT_EQ(janela.tabela->rowCount(), r.linhas.size());
}

// While a report runs the window's event loop turns: a timer fires, the bar
// shows how far it is, and Parar (or closing) stops it, keeping the report
// shown before.
TEST_F(Relatorio, WindowTurnsItsEventLoopWhileReportingAndStops) {
  demoshop::RegistraMesDemo(*loja, arquivo, QDate(2026, 4, 1), 700001);
  platform::ScopedDialogs dialogos;
  relatorio::JanelaRelatorio janela(fontes, QDate(2026, 3, 31));
  janela.show();
  QList<int> vistos;
  QTimer relogio;
  QObject::connect(&relogio, &QTimer::timeout, [&] {
    if (janela.progresso->isVisible()) vistos << janela.progresso->value();
  });
  relogio.start(0);
  janela.btnGerar->click();
  ASSERT_TRUE(dialogos.recorder.texts().isEmpty()) << dialogos.recorder.texts().join(u'\n').toStdString();
  const qsizetype linhas = janela.relatorio().linhas.size();
  ASSERT_GT(linhas, 0);
  ASSERT_GE(vistos.size(), 3);
  EXPECT_TRUE(std::is_sorted(vistos.begin(), vistos.end()));
  EXPECT_TRUE(std::any_of(vistos.begin(), vistos.end(), [](int v) { return v > 0 && v < 100; }));
  EXPECT_FALSE(janela.progresso->isVisible());

  QObject::disconnect(&relogio, nullptr, nullptr, nullptr);
  QObject::connect(&relogio, &QTimer::timeout, [&] {
    if (janela.btnParar->isVisible()) janela.btnParar->click();
  });
  janela.de->setDate(QDate(2026, 3, 10));
  janela.btnGerar->click();
  EXPECT_EQ(dialogos.recorder.texts(), QStringList{QStringLiteral("Relatório interrompido.")});
  EXPECT_EQ(janela.relatorio().linhas.size(), linhas);
  EXPECT_EQ(janela.tabela->rowCount(), linhas);
  EXPECT_TRUE(janela.btnGerar->isEnabled());

  // Closed while reporting: it stops without a word.
  QObject::disconnect(&relogio, nullptr, nullptr, nullptr);
  QObject::connect(&relogio, &QTimer::timeout, [&] {
    if (janela.btnParar->isVisible()) janela.reject();
  });
  janela.btnGerar->click();
  EXPECT_FALSE(janela.isVisible());
  EXPECT_EQ(dialogos.recorder.texts().size(), 1);
  EXPECT_EQ(janela.relatorio().linhas.size(), linhas);
}

}  // namespace
