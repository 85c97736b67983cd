// The authorizations report: every programme sale of a period as the shop's
// tables record it, set against the archive copies of the authorizer's
// answers, with what does not match. It only reads: tables are opened
// shared and the archive is listed, never touched.
#ifndef QX_RELATORIO_RELATORIO_H_
#define QX_RELATORIO_RELATORIO_H_

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

namespace relatorio {

inline const QString kAutorizada = QStringLiteral("autorizada");
inline const QString kAutorizadaParcial = QStringLiteral("autorizada parcialmente");
inline const QString kCancelada = QStringLiteral("cancelada");
inline const QString kCanceladaParcial = QStringLiteral("cancelada parcialmente");

// The five cases; each is flagged once.
enum class Caso { SemCopiaR, SemRegistro, NumeroDiferente, CancelamentoSemRegistro, NumeroRepetido };
QString TextoCaso(Caso caso);     // short, for the CSV's last column
QString OQueFazer(Caso caso);     // what the owner should do

struct Item {
  QString codigo;
  QString descricao;
  double caixas = 0;
  qint64 ministerio = 0;  // hundredths, from the pre-authorization copy
  qint64 paciente = 0;
};

struct Inconsistencia {
  Caso caso;
  QString detalhe;  // names the coupon, number and file concerned
};

// One authorization recorded in ECFMOVIM, or one archive copy no row matches.
struct Linha {
  QDate data;
  QString cupom;
  QString autorizacao;
  QString nomePaciente;  // NOME_CLI
  QString cpf;
  QString crm;
  QString uf;
  QList<Item> itens;
  qint64 ministerio = 0;
  qint64 paciente = 0;
  QString situacao;
  QList<Inconsistencia> inconsistencias;
  bool valoresConhecidos = false;  // a pre-authorization copy was read
};

struct TotalDia {
  int autorizacoes = 0;
  int cancelamentos = 0;
  qint64 ministerio = 0;  // fully cancelled sales count nothing
  qint64 paciente = 0;
};

struct Relatorio {
  QDate de, ate;
  QString cnpj;
  QList<Linha> linhas;             // by date, then coupon
  QMap<QDate, TotalDia> porDia;    // days with something only
  TotalDia total;
  QStringList ilegiveis;           // "file: reason"; the rest of the report stands
  int inconsistencias() const;
};

struct Fontes {
  QString dados;    // the shop's data directory (Windows or Linux path)
  QString arquivo;  // the archive, normally C:\FPopular\ARQ
  QString cnpj;
};

// From QxECF.ini beside the program: [QX] Diretorio and [FP] CNPJ. Throws
// platform::Error when the data directory is not configured.
Fontes FontesDoPrograma();

// Reports with `progresso` called now and then with a fraction done (0..1);
// it returns false to give up (platform::Error "Relatório interrompido.").
// Throws platform::Error for DE after ATE and when ECFMOVIM cannot be read
// (missing, locked by another program); an unreadable archive copy is listed
// in `ilegiveis` and the rest goes on.
using Progresso = std::function<bool(double)>;
Relatorio Monta(const Fontes& fontes, QDate de, QDate ate, const Progresso& progresso = {});

// "12,34" from hundredths.
QString Valor(qint64 centesimos);

// The CSV for the shop's spreadsheet: ";", Windows-1252, decimal comma, CR LF.
QByteArray Csv(const Relatorio& r);
// Throws platform::Error naming the file when it cannot be written.
void GravaCsv(const Relatorio& r, const QString& arquivo);

}  // namespace relatorio

#endif  // QX_RELATORIO_RELATORIO_H_
