/*
 * Runs a fixed sequence of read-only installation checks and reports each finding as a Linha
 * through a Saida callback. verifica builds a Verificacao that holds the program folder and the
 * callback; its executa calls the checks in order, and each check calls diz, which passes the line
 * on at once and folds its result into tudoOk_. Some checks gate later ones: configuracao yields
 * the data directory that diretorioDeDados validates before any table is opened,
 * diretorioDeTroca's path gates the archive and leftover-file checks, and biblioteca gates
 * impressora. The free executa prints each formatted line, counts failures and turns the overall
 * result into the exit status.
 */
#include "verificacao/verificacao.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "exchange/arquivamento.h"
#include "exchange/troca.h"
#include "platform/codepage.h"
#include "platform/error.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "printer/ecf_library.h"
#include "shopdb/catalogue.h"
#include "shopdb/data_directory.h"
#include "shopdb/pendentes.h"
#include "util/eFuncoes.h"
#include "xbase/table.h"
#include "xbase/tag_check.h"
#include "xbase/write_mark.h"

namespace verificacao {
namespace {

// The file is looked up directly inside the program folder, and this name is also the assunto of
// its lines.
const QString kIni = QStringLiteral("QxECF.ini");

// One table to check. The file name may lack an extension. indicesOpcionais decides whether a
// missing index file is skipped instead of being passed to Open.
struct Tabela {
  QString arquivo;
  QStringList indices;
  bool indicesOpcionais;  // the SQL path opens them where present
};

// Every table the program reads or writes: the navigational ones with their
// index files, then those only the SQL path reads.
QList<Tabela> tabelasUsadas() {
  QList<Tabela> todas;
  // Navigational tables come first and their index files are required. An SQL entry is appended
  // only when no navigational file has the same base name, compared without case: with "ITEM.DBF"
  // already listed, an SQL entry "item" is skipped.
  for (const auto& t : shopdb::navigationalTables()) todas.append({t.fileName, t.indexes, false});
  for (const auto& s : shopdb::sqlIndexFiles()) {
    const bool navegacional = std::any_of(todas.cbegin(), todas.cend(), [&](const Tabela& t) {
      return QFileInfo(t.arquivo).completeBaseName().compare(s.table, Qt::CaseInsensitive) == 0;
    });
    if (!navegacional) todas.append({s.table, s.indexes, true});
  }
  // SIGRUPO is appended with no index files and is always checked.
  todas.append({QStringLiteral("SIGRUPO"), {}, true});
  return todas;
}

// A folder needs both write and search permission before entries can be created in it. AT_EACCESS
// tests the effective ids, the same user that usuario() reports.
bool gravavel(const QString& caminho) {
  return ::faccessat(AT_FDCWD, QFile::encodeName(caminho).constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

// The user the program runs as, which may not be the one who installed it.
QString usuario() {
  const passwd* p = ::getpwuid(::geteuid());
  // When the effective uid has no passwd entry, the number is shown instead, e.g. "uid 1000".
  return p != nullptr ? QString::fromLocal8Bit(p->pw_name) : QStringLiteral("uid %1").arg(::geteuid());
}

// One run of every check. tudoOk_ starts true and can only fall, so a single failing line makes
// the whole run fail.
class Verificacao {
 public:
  Verificacao(QString pastaPrograma, Saida saida)
      : pasta_(std::move(pastaPrograma)), saida_(std::move(saida)) {}

  bool executa() {
    const std::optional<QString> dados = configuracao();
    // diretorioDeDados returns true only for a present, non-empty value naming an existing folder,
    // so dereferencing dados is valid inside the loop.
    if (diretorioDeDados(dados))
      for (const Tabela& t : tabelasUsadas()) tabela(*dados, t);
    autorizadorNoWine();
    const QString troca = diretorioDeTroca();
    // An empty path means the exchange folder is missing, so the archive folders are not checked.
    // When the folder exists but is not writable, its path is still returned and these checks
    // still run.
    if (!troca.isEmpty()) {
      arquivo(QStringLiteral("ARQ"), exchange::kDiretorioArquivo);
      arquivo(QStringLiteral("ARQ\\Cancelados"), exchange::kDiretorioCancelados);
    }
    // impressora calls ecfLibrary() again without a try, so it runs only after biblioteca has
    // loaded the library without throwing.
    if (biblioteca()) impressora();
    if (!troca.isEmpty()) esquecidos(troca);
    pendentes();
    return tudoOk_;
  }

 private:
  void diz(bool ok, const QString& assunto, const QString& texto) {
    // The line goes out immediately, so a caller can show progress while the slow table checks
    // run.
    tudoOk_ = tudoOk_ && ok;
    saida_(Linha{ok, assunto, texto});
  }

  // QxECF.ini beside the program, with the programme's keys filled. Gives
  // the data directory it names ("" when it names none; nothing when the
  // file is missing or unreadable).
  std::optional<QString> configuracao() {
    const QString caminho = pasta_ + u'/' + kIni;
    // A missing file ends this check with nothing, which later makes diretorioDeDados report that
    // it was not verified.
    if (!QFileInfo(caminho).isFile()) {
      diz(false, kIni,
          QStringLiteral("não encontrado em %1: copie o exemplo do pacote para lá e preencha [QX] "
                         "Diretorio e [FP] LOGIN, SENHA e CNPJ")
              .arg(pasta_));
      return std::nullopt;
    }
    try {
      platform::IniFile ini(caminho);
      QStringList vazias;
      // Keys are trimmed before the test, so a value of only spaces counts as empty, e.g. SENHA =
      // "  ".
      for (const char* chave : {"LOGIN", "SENHA", "CNPJ"})
        if (TiraEspacos(ini.readString(QStringLiteral("FP"), QLatin1String(chave))).isEmpty())
          vazias << QLatin1String(chave);
      if (vazias.isEmpty())
        diz(true, kIni, QStringLiteral("%1 (LOGIN, SENHA e CNPJ preenchidos)").arg(caminho));
      else
        diz(false, kIni,
            QStringLiteral("%1 vazio em %2: preencha na seção [FP] os dados da Farmácia Popular")
                .arg(vazias.join(QStringLiteral(", ")), caminho));
      // The data directory is returned even when keys are empty, so the tables are still checked.
      // An exception from reading the file becomes a failing line and yields nothing.
      return shopdb::dataDirectory(ini);
    } catch (const std::exception& e) {
      diz(false, kIni, platform::errorText(e));
      return std::nullopt;
    }
  }

  // Each of the three failing cases gives exactly one line and returns false, which skips every
  // table check.
  bool diretorioDeDados(const std::optional<QString>& dados) {
    const QString assunto = QStringLiteral("diretório de dados");
    if (!dados) {
      diz(false, assunto, QStringLiteral("não verificado: falta o QxECF.ini"));
      return false;
    }
    if (dados->isEmpty()) {
      diz(false, assunto, shopdb::missingDataDirectoryText(pasta_ + u'/' + kIni));
      return false;
    }
    // The configured value may be a Windows-style path; localPath maps it before the folder is
    // tested.
    const QString local = platform::localPath(*dados);
    if (!QFileInfo(local).isDir()) {
      diz(false, assunto,
          QStringLiteral("%1 não existe: corrija [QX] Diretorio no QxECF.ini com a pasta das tabelas "
                         "da loja")
              .arg(local));
      return false;
    }
    diz(true, assunto, local);
    return true;
  }

  // Opens the table with its index files, read only, and checks every tag.
  void tabela(const QString& dados, const Tabela& t) {
    const QString nome = QFileInfo(t.arquivo).completeBaseName().toUpper();
    const QString assunto = QStringLiteral("tabela ") + nome;
    QString dbf = t.arquivo;
    // An extension is added only when there is none: "ITEM" becomes "ITEM.DBF", while "ITEM.DBF"
    // stays as it is.
    if (QFileInfo(dbf).suffix().isEmpty()) dbf += QStringLiteral(".DBF");
    const QString caminho = platform::localPath(dados + u'/' + dbf);
    try {
      xbase::OpenOptions opcoes;
      opcoes.read_only = true;
      for (const QString& indice : t.indices) {
        const QString cdx = platform::localPath(dados + u'/' + indice + QStringLiteral(".CDX"));
        // Absent optional indexes are skipped; required ones are always passed to Open, even when
        // they are missing.
        if (t.indicesOpcionais && !QFileInfo::exists(cdx)) continue;
        opcoes.index_files.push_back(QFile::encodeName(cdx).toStdString());
      }
      auto aberta = xbase::Table::Open(QFile::encodeName(caminho).toStdString(), opcoes);
      QStringList falhas;
      for (const auto& tag : aberta->tags())
        for (const std::string& f : xbase::CheckTag(*aberta, tag, 3)) falhas << QString::fromStdString(f);
      if (!falhas.isEmpty()) {
        // The suggested command repeats the DBF path and each index file that was opened, each one
        // after -i.
        QString reindex = QStringLiteral("xbase-tool reindex ") + caminho;
        for (const std::string& f : opcoes.index_files) reindex += QStringLiteral(" -i ") + QString::fromStdString(f);
        diz(false, assunto,
            QStringLiteral("%1: com o sistema da loja fechado, reconstrua os índices: %2")
                .arg(falhas.join(QStringLiteral("; ")), reindex));
        return;
      }
      // Every index file opened with the table: the structural one (opened
      // by itself when the header names it) and those named.
      std::vector<std::string> arquivos;
      // Several tags can live in one index file, so paths are deduplicated. The structural file is
      // reached through its tags even though it is not in index_files.
      for (const auto& tag : aberta->tags())
        if (std::find(arquivos.begin(), arquivos.end(), tag.file->path()) == arquivos.end())
          arquivos.push_back(tag.file->path());
      QString interrompida;
      // A leftover mark is only noted; the line stays ok because every tag passed.
      for (const std::string& indice : arquivos)
        if (xbase::WriteMark::LeftBehind(indice))
          interrompida += QStringLiteral("; um programa foi interrompido enquanto alterava %1 (as tags estão íntegras; "
                                         "a marca sai na próxima abertura do sistema)")
                              .arg(QFile::decodeName(indice.c_str()));
      diz(true, assunto,
          QStringLiteral("%1 registro(s), %2 tag(s) conferida(s)").arg(aberta->RecordCount()).arg(aberta->tags().size()) +
              interrompida);
    } catch (const std::exception& e) {
      // Any exception from opening the table or checking its tags becomes the table's single
      // failing line.
      diz(false, assunto,
          QStringLiteral("%1: restaure o arquivo de uma cópia ou reconstrua o índice (xbase-tool reindex)")
              .arg(platform::errorText(e)));
    }
  }

  // Without QX_DRIVE_C, C: is the Wine prefix's drive_c: the prefix must be
  // made, and be the user's own, since the authorizer and this program must
  // run as the same user to see each other's open files.
  void autorizadorNoWine() {
    const QString assunto = QStringLiteral("Autorizador no Wine");
    // A non-empty QX_DRIVE_C is reported as ok without any further check of that folder.
    if (!qEnvironmentVariableIsEmpty("QX_DRIVE_C")) {
      diz(true, assunto, QStringLiteral("C: é %1 (QX_DRIVE_C)").arg(qEnvironmentVariable("QX_DRIVE_C")));
      return;
    }
    QString prefixo = qEnvironmentVariable("WINEPREFIX");
    // With WINEPREFIX unset or empty, ~/.wine is assumed.
    if (prefixo.isEmpty()) prefixo = QDir::homePath() + QStringLiteral("/.wine");
    if (!QFileInfo(prefixo + QStringLiteral("/system.reg")).isFile() ||
        !QFileInfo(prefixo + QStringLiteral("/drive_c")).isDir()) {
      diz(false, assunto,
          QStringLiteral("o prefixo do Wine %1 não foi preparado: rode \"WINEPREFIX=%1 wineboot -i\" e "
                         "instale o Autorizador nele (ou aponte QX_DRIVE_C para o C: dele)")
              .arg(prefixo));
      return;
    }
    const QFileInfo info(prefixo);
    // Ownership is compared with the effective uid, the same user that gravavel and usuario use.
    if (info.ownerId() != ::geteuid()) {
      diz(false, assunto,
          QStringLiteral("o prefixo %1 é de %2, e o programa roda como %3: rode o Autorizador e o "
                         "programa como o mesmo usuário")
              .arg(prefixo, info.owner(), usuario()));
      return;
    }
    diz(true, assunto, QStringLiteral("prefixo %1, de %2; C:\\FPopular fica no drive_c dele")
                           .arg(prefixo, usuario()));
  }

  // C:\FPopular: where it maps here, present and writable. Gives its local
  // path when it exists.
  QString diretorioDeTroca() {
    const QString assunto = exchange::kDiretorioTroca;
    const QString local = platform::localPath(exchange::kDiretorioTroca);
    if (!QFileInfo(local).isDir()) {
      diz(false, assunto,
          QStringLiteral("%1 não existe: instale o Autorizador da Farmácia Popular (no Wine) ou aponte "
                         "QX_DRIVE_C para o C: dele")
              .arg(local));
      return QString();
    }
    if (!gravavel(local)) {
      diz(false, assunto,
          QStringLiteral("%1 sem permissão de escrita para %2: ajuste o dono ou as permissões da pasta")
              .arg(local, usuario()));
      // The path is returned even when the folder is not writable, so the archive and leftover
      // checks still run.
      return local;
    }
    diz(true, assunto, QStringLiteral("é %1 nesta máquina, com escrita").arg(local));
    return local;
  }

  // The archive folders are created on the first authorization: a missing
  // one only needs its nearest existing parent writable.
  void arquivo(const QString& nome, const QString& windows) {
    const QString assunto = QStringLiteral("C:\\FPopular\\") + nome;
    const QString local = platform::localPath(windows);
    QString existente = local;
    // Walks up to the nearest existing ancestor and stops at the root, whose parent path is
    // itself. If ARQ and ARQ\Cancelados are both missing, existente ends at the C:\FPopular
    // folder.
    while (!QFileInfo(existente).exists() && QFileInfo(existente).dir().path() != existente)
      existente = QFileInfo(existente).dir().path();
    // An existing non-folder in the path would stop the folder from ever being created.
    if (!QFileInfo(existente).isDir()) {
      diz(false, assunto, QStringLiteral("%1 não é uma pasta: remova ou renomeie esse arquivo").arg(existente));
    } else if (!gravavel(existente)) {
      diz(false, assunto,
          QStringLiteral("%1 sem permissão de escrita para %2: ajuste o dono ou as permissões da pasta")
              .arg(existente, usuario()));
    } else {
      diz(true, assunto,
          existente == local ? QStringLiteral("%1, com escrita").arg(local)
                             : QStringLiteral("%1 será criada na primeira autorização").arg(local));
    }
  }

  bool biblioteca() {
    const QString assunto = QStringLiteral("biblioteca da impressora");
    try {
      // The returned value is not used here; only whether the call throws matters, and an
      // exception becomes the failing line.
      printer::ecfLibrary();
      diz(true, assunto,
          QStringLiteral("%1, todas as %2 funções presentes")
              .arg(printer::ecfLibraryDescription())
              .arg(printer::ecfFunctionNames().size()));
      return true;
    } catch (const std::exception& e) {
      const QString texto = platform::errorText(e);
      // The hint about QX_ECF_LIBRARY is added only when the error text does not already name that
      // variable.
      diz(false, assunto,
          texto.contains(QLatin1String("QX_ECF_LIBRARY"))
              ? texto
              : texto + QStringLiteral(" Aponte QX_ECF_LIBRARY para a biblioteca do fabricante."));
      return false;
    }
  }

  void impressora() {
    const QString assunto = QStringLiteral("impressora fiscal");
    const printer::EcfLibrary& ecf = printer::ecfLibrary();
    const int32_t ligada = ecf.Bematech_FI_VerificaImpressoraLigada();
    // Any return value other than 1 counts as not responding.
    if (ligada != 1) {
      diz(false, assunto,
          QStringLiteral("não responde (retorno %1): ligue a impressora e confira o cabo e a porta").arg(ligada));
      return;
    }
    // A buffer of ten spaces for the library to fill; the trailing padding is trimmed before it is
    // shown.
    QByteArray modelo(10, ' ');
    ecf.Bematech_FI_ModeloImpressora(modelo.data());
    int32_t ack = 0, st1 = 0, st2 = 0;
    ecf.Bematech_FI_RetornoImpressora(&ack, &st1, &st2);
    // Bit 128 is tested before bit 64, so when both are set the text reads "fim de papel". Only
    // bit 128 makes the line fail.
    const QString papel = (st1 & 128) ? QStringLiteral("fim de papel")
                          : (st1 & 64) ? QStringLiteral("pouco papel")
                                       : QStringLiteral("papel normal");
    const QString texto = QStringLiteral("modelo %1, ligada, %2 (ST1 %3, ST2 %4)")
                              .arg(platform::fromAnsi(modelo).trimmed(), papel)
                              .arg(st1)
                              .arg(st2);
    if (st1 & 128)
      diz(false, assunto, texto + QStringLiteral(": coloque uma bobina nova"));
    else
      diz(true, assunto, texto);
  }

  // A request or an answer left behind by an exchange that did not finish.
  void esquecidos(const QString& troca) {
    // Each of the two files gives its own line, failing when the file exists and ok when it does
    // not.
    for (const QString& nome : {QStringLiteral("FP_ENV.TXT"), QStringLiteral("FP_REQ.TXT")}) {
      const QFileInfo f(platform::localPath(QStringLiteral("C:\\FPopular\\") + nome));
      if (f.exists())
        diz(false, nome,
            QStringLiteral("esquecido em %1 (de %2): com o programa e o autorizador parados, apague-o")
                .arg(troca, f.lastModified().toString(QStringLiteral("dd/MM/yyyy hh:mm"))));
      else
        diz(true, nome, QStringLiteral("nenhum pendente"));
    }
  }

  // Authorizations confirmed whose sale row could not be written yet.
  void pendentes() {
    const QString assunto = QStringLiteral("registro pendente");
    const shopdb::Pendentes p = shopdb::LePendentes(pasta_, false);
    if (p.registros.isEmpty() && p.danificados.isEmpty()) {
      diz(true, assunto, QStringLiteral("nenhum em %1").arg(pasta_));
      return;
    }
    for (int i = 0; i < p.registros.size(); ++i) {
      const shopdb::RegistroPendente& r = p.registros.at(i);
      // Only later entries are searched, so of two entries for one sale the earlier is marked and
      // the last is not. With entries 0 and 1 for cupom 000123 on the same date, entry 0 is marked
      // and entry 1 is not.
      const bool substituido = std::any_of(p.registros.cbegin() + i + 1, p.registros.cend(), [&](const auto& o) {
        return o.cupom == r.cupom && o.data == r.data;
      });
      diz(false, assunto,
          QStringLiteral("%1 em %2%3: abra o fpopular com a tabela ECFMOVIM gravável para gravá-lo")
              .arg(r.descricao(), QDir::toNativeSeparators(r.arquivo),
                   substituido ? QStringLiteral(" (substituído pelo mais recente da mesma venda)") : QString()));
    }
    // A damaged file is named but left in place, each one on its own failing line.
    for (const QString& d : p.danificados)
      diz(false, assunto,
          QStringLiteral("%1: danificado; guarde-o, anote o número da autorização que ele traz e chame o suporte")
              .arg(d));
  }

  const QString pasta_;
  const Saida saida_;
  bool tudoOk_ = true;
};

}  // namespace

bool verifica(const QString& pastaPrograma, const Saida& saida) {
  // A new Verificacao for each call, so tudoOk_ never carries over from an earlier run.
  return Verificacao(pastaPrograma, saida).executa();
}

QString formata(const Linha& linha) {
  // Both prefixes are seven characters ("ok" plus five spaces, "FALHA" plus two), so the assunto
  // column lines up.
  return (linha.ok ? QStringLiteral("ok     ") : QStringLiteral("FALHA  ")) + linha.assunto + QStringLiteral(": ") +
         linha.texto;
}

int executa() {
  int falhas = 0;
  // Every failing line is counted for the summary, and stdout is flushed after each line so
  // progress shows while the tables are read.
  const bool ok = verifica(platform::programFolder(), [&](const Linha& l) {
    if (!l.ok) ++falhas;
    std::fputs((formata(l) + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
  });
  std::fputs((ok ? QStringLiteral("Instalação pronta para vender.\n")
                 : QStringLiteral("%1 problema(s): corrija e rode fpopular --verificar de novo.\n").arg(falhas))
                 .toUtf8()
                 .constData(),
             stdout);
  // The exit status follows verifica's result, which is false whenever any line failed.
  return ok ? 0 : 1;
}

}  // namespace verificacao
