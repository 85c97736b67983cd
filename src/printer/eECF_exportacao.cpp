// TeECF: fiscal-memory readings, MFD exports, type-60 reports, the MD5 of a
// file and the EAD signature record. Output files go to the program folder.
#include "printer/eECF.h"

#include "platform/dialogs.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "printer/eBematech3.h"
#include "printer/ecf_library.h"
#include "printer/ecf_text.h"
#include "util/eFuncoes.h"

#include <QDir>
#include <QFile>

#include <optional>

using platform::DialogButtons;
using platform::DialogIcon;
using printer::ecfLibrary;
using printer::text::AnsiArg;
using printer::text::AnsiBuffer;

namespace {

// The component's key pair, made once for the project with OpenSSL (see the
// folder's README): a 1024-bit RSA modulus and its private exponent.
const char* const kChavePublica =
    "E04DAF112B63EA84E787F3505E574EA92D123E8A5F1FFC058083E6A48694EE22300CECD03648C302C952F05CE6EFD77B"
    "82A584D12CDA80E8C2121294F9CC2E5B171966C1EBFC53D6959D3FC414BA620AEEE8204DCE0588E4A61FEE4F3B063FDF"
    "88AB82FD3C0E1B4A10DD3B1D799C01F30738744B7C34EE161AC26711A994BF35";
// Given out with the public key by RetornaChaves and passed with it to the MFD export and EAD
// calls below.
const char* const kChavePrivada =
    "57FF42125B527C9C1D756188832A7F6AB18AF9CC315B8BF4E0A15EA7E740A057FB3FE6DC1C9FD919CBBFE51A9D6334C7"
    "78CED4D7776055B87B02BA1586168B8C66F2E2657D5B094F2F3882B499D818DA517E202A44502BD94F99F315F4BE6B7A"
    "8E33C38C74D44F15AEC474B61C416F1B1D27ED5924E0BAFB317C0C298E2292F5";

// An information box with one Ok button, also used for errors; the legend tells them apart.
void Caixa(const QString& texto, const QString& legenda) {
  platform::dialogs().messageBox(texto, legenda, DialogIcon::Information, DialogButtons::Ok);
}
void ErroComunicacao() { Caixa(QStringLiteral("Erro de comunicação!"), QStringLiteral("ERRO")); }
void Informa(const QString& texto) {
  platform::dialogs().messageDlg(texto, DialogIcon::Information, DialogButtons::Ok);
}

// With an empty name it yields the folder itself with a trailing separator, as the success message
// of ArquivoMFD uses it.
QString NaPastaDoPrograma(const QString& nome) {
  return QDir::toNativeSeparators(platform::programFolder() + u'/' + nome);
}

// A start with a slash is a date; a plain number such as "15" is a COO or a reduction number.
bool PorData(const QString& inicio) { return inicio.contains(u'/'); }

// The printer's model name, trimmed; false (after the message) when it
// cannot be read.
bool LeModelo(QString& modelo) {
  // The model name comes back in a 10-character buffer; a library answer of 0 means it could not
  // be read.
  AnsiBuffer b(10);
  if (ecfLibrary().Bematech_FI_ModeloImpressora(b.data()) == 0) {
    ErroComunicacao();
    return false;
  }
  modelo = TiraEspacos(b.text());
  return true;
}

bool ModeloAntigo(const QString& modelo) {
  return modelo == QLatin1String("MP20FI") || modelo == QLatin1String("MP40FI");
}
// The two old models and two more lack the MFD, so every old model is also refused where an MFD is
// needed.
bool SemMFD(const QString& modelo) {
  return ModeloAntigo(modelo) || modelo == QLatin1String("MP25FI") ||
         modelo == QLatin1String("MP50FI");
}

// The models an export refuses, and what it says to them.
struct Recusa {
  // The test that picks out a refused model. The text and legend are UTF-16 literals, turned into
  // QString only when shown.
  bool (*modelo)(const QString&);
  const char16_t* texto;
  const char16_t* legenda;
};
// MFD exports refuse all four models without an MFD, as an error.
const Recusa kPedeMFD{SemMFD, u"Este modelo de impressora não da suporte a este comando!", u"ERRO"};
// The simplified reading refuses only the two old models, as an alert.
const Recusa kPedeModeloNovo{ModeloAntigo, u"Este modelo de impressora não suporta esta operação!", u"ALERTA"};

struct Exportacao {
  QString modelo;
  bool porData;  // the range is of dates ("dd/mm/aa"), else of COOs or reductions
};

// What every export starts with: the kind of its range and the printer's
// model; nothing (after the message) when the model cannot be read or is
// one `recusa` names.
std::optional<Exportacao> Prepara(const QString& inicio, const Recusa* recusa) {
  // The kind of range is judged from the start value alone; the end value is not looked at.
  Exportacao e{QString(), PorData(inicio)};
  if (!LeModelo(e.modelo)) return std::nullopt;
  // A null recusa accepts any model that can be read.
  if (recusa != nullptr && recusa->modelo(e.modelo)) {
    Caixa(QString::fromUtf16(recusa->texto), QString::fromUtf16(recusa->legenda));
    return std::nullopt;
  }
  return e;
}

// The fiscal-memory reading, printed or to retorno.txt, by dates or by
// reductions: on an MFD printer complete ("c") or simplified ("s"), on an
// old model (tipo nullptr) the one reading it has.
int32_t LeituraMemoriaFiscal(bool porData, bool impresso, const QString& inicio, const QString& termino,
                             const char* tipo) {
  const printer::EcfLibrary& lib = ecfLibrary();
  const AnsiArg de(inicio), ate(termino);
  // Three choices pick one of eight calls: printed or serial (to retorno.txt), by dates or by
  // reductions, MFD or not. For example, porData false, impresso false and tipo "s" send
  // LeituraMemoriaFiscalSerialReducaoMFD.
  if (tipo == nullptr && impresso)
    return porData ? lib.Bematech_FI_LeituraMemoriaFiscalData(de, ate)
                   : lib.Bematech_FI_LeituraMemoriaFiscalReducao(de, ate);
  if (tipo == nullptr)
    return porData ? lib.Bematech_FI_LeituraMemoriaFiscalSerialData(de, ate)
                   : lib.Bematech_FI_LeituraMemoriaFiscalSerialReducao(de, ate);
  if (impresso)
    return porData ? lib.Bematech_FI_LeituraMemoriaFiscalDataMFD(de, ate, tipo)
                   : lib.Bematech_FI_LeituraMemoriaFiscalReducaoMFD(de, ate, tipo);
  return porData ? lib.Bematech_FI_LeituraMemoriaFiscalSerialDataMFD(de, ate, tipo)
                 : lib.Bematech_FI_LeituraMemoriaFiscalSerialReducaoMFD(de, ate, tipo);
}

void AnunciaRetornoAssinado() {
  Informa(QStringLiteral("Arquivo gerado com sucesso! \"") + NaPastaDoPrograma(QStringLiteral("retorno.txt")) +
          u'"');
}

// Moves retorno.txt of the program folder over `destino`; false when there
// is nothing to move (the earlier `destino` is then kept) or the move fails.
bool MoveRetorno(const QString& destino) {
  const QString retorno = NaPastaDoPrograma(QStringLiteral("retorno.txt"));
  if (!QFile::exists(retorno)) return false;
  const QString alvo = NaPastaDoPrograma(destino);
  // QFile::rename does not overwrite, so an older target is removed first.
  if (QFile::exists(alvo)) QFile::remove(alvo);
  return QFile::rename(retorno, alvo);
}

}  // namespace

void TeECF::RetornaChaves(QString& _ChavePublica, QString& _ChavePrivada) {
  // The same constants on every call, converted as Latin-1.
  _ChavePublica = QString::fromLatin1(kChavePublica);
  _ChavePrivada = QString::fromLatin1(kChavePrivada);
}

void TeECF::MemoriaFiscal(const QString& Data1, const QString& Data2) {
  if (!bematech()) return;
  // Prints by dates on any Bematech model, with no model check; the power check's answer does not
  // stop it.
  ChecaLigada();
  UltimoRetorno = ecfLibrary().Bematech_FI_LeituraMemoriaFiscalData(AnsiArg(Data1), AnsiArg(Data2));
  AnalisaRetorno();
}

void TeECF::ReducaoFiscal(const QString& sCodigo1, const QString& sCodigo2) {
  if (!bematech()) return;
  ChecaLigada();
  // Like MemoriaFiscal, by reduction numbers.
  UltimoRetorno =
      ecfLibrary().Bematech_FI_LeituraMemoriaFiscalReducao(AnsiArg(sCodigo1), AnsiArg(sCodigo2));
  AnalisaRetorno();
}

void TeECF::GerarMemoriaFiscalCompl(const QString& inicio, const QString& termino, bool Impresso) {
  if (!bematech()) return;
  const std::optional<Exportacao> e = Prepara(inicio, nullptr);
  if (!e) return;
  // Old models take the non-MFD reading; every other readable model takes the complete one ("c").
  const bool antigo = ModeloAntigo(e->modelo);
  // Any answer but 1 ends here with the communication error, before any follow-up command.
  if (LeituraMemoriaFiscal(e->porData, Impresso, inicio, termino, antigo ? nullptr : "c") != 1)
    return ErroComunicacao();
  const printer::EcfLibrary& lib = ecfLibrary();
  if (antigo) {
    // Old models only get a status read whose values are discarded; the others have extended MFD
    // return switched on.
    int32_t ack = 0, st1 = 0, st2 = 0;
    lib.Bematech_FI_RetornoImpressora(&ack, &st1, &st2);
  } else {
    lib.Bematech_FI_HabilitaDesabilitaRetornoEstendidoMFD("1");
  }
  // Only the serial export, retorno.txt, is signed and announced; a printed reading ends after the
  // follow-up.
  if (!Impresso && InserirRegistroEAD(NaPastaDoPrograma(QStringLiteral("retorno.txt"))))
    AnunciaRetornoAssinado();
}

void TeECF::GerarMemoriaFiscalSimp(const QString& Inicio, const QString& termino, bool Impresso) {
  if (!bematech()) return;
  // Old models are refused with an alert; the rest always take the simplified ("s") reading,
  // printed or serial.
  const std::optional<Exportacao> e = Prepara(Inicio, &kPedeModeloNovo);
  if (!e) return;
  if (LeituraMemoriaFiscal(e->porData, Impresso, Inicio, termino, "s") != 1) return ErroComunicacao();
  if (!Impresso && InserirRegistroEAD(NaPastaDoPrograma(QStringLiteral("retorno.txt"))))
    AnunciaRetornoAssinado();
}

void TeECF::ArquivoMFD(const QString& inicio, const QString& termino, bool intervaloData) {
  QString publica, privada;
  RetornaChaves(publica, privada);
  // Has no model or Bematech check and does not analyse the answer, so the outcome is only in
  // UltimoRetorno. "D" asks for a date range and "C" for COOs; the component's keys go with the
  // request.
  UltimoRetorno = ecfLibrary().Bematech_FI_ArquivoMFD(
      nullptr, AnsiArg(inicio), AnsiArg(termino), intervaloData ? "D" : "C", "01", 1,
      AnsiArg(publica), AnsiArg(privada), 1);
}

void TeECF::ArquivoMFD(const QString& inicio, const QString& termino, const QString& cRazao,
                       const QString& cEndereco, const QString& tipoArquivo) {
  const std::optional<Exportacao> e = Prepara(inicio, &kPedeMFD);
  if (!e) return;
  // Only date ranges are accepted: a COO range is refused with an error before anything is
  // downloaded.
  if (!e->porData) {
    platform::dialogs().messageDlg(
        QStringLiteral("Impressoras Bematech não suportam este comando gerando por COO"),
        DialogIcon::Error, DialogButtons::Ok);
    return;
  }
  const printer::EcfLibrary& lib = ecfLibrary();
  // The MFD is first downloaded to Download.mfd, and a 0 answer stops with an execution error. The
  // type-E records are then generated from that download into ArquivoMFD-PAF.txt in the program
  // folder.
  if (lib.Bematech_FI_DownloadMFD("Download.mfd", "1", AnsiArg(inicio), AnsiArg(termino), "1") == 0)
    return Caixa(QStringLiteral("Erro de execução do comando!"), QStringLiteral("ERRO"));
  lib.Bematech_FI_HabilitaDesabilitaRetornoEstendidoMFD("1");
  const QString arquivo = NaPastaDoPrograma(QStringLiteral("ArquivoMFD-PAF.txt"));
  // This call's answer is not checked; whether the file then exists and can be signed decides the
  // message.
  lib.BemaGeraRegistrosTipoE("Download.mfd", AnsiArg(arquivo), AnsiArg(inicio), AnsiArg(termino),
                             AnsiArg(cRazao), AnsiArg(cEndereco), nullptr, AnsiArg(tipoArquivo),
                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr);
  const QString pasta = NaPastaDoPrograma(QString());
  // The message ends with the folder path. Failure here is any InserirRegistroEAD failure, a
  // missing file included.
  Informa((InserirRegistroEAD(arquivo) ? QStringLiteral("Arquivo gerado com sucesso ")
                                       : QStringLiteral("Falha o gerar o Arquivo! ")) +
          pasta);
}

void TeECF::EspelhoMFD(const QString& inicio, const QString& termino) {
  const std::optional<Exportacao> e = Prepara(inicio, &kPedeMFD);
  if (!e) return;
  // "1" for a date range, "2" for COOs; the same code tells both the download and the formatting
  // what the range holds.
  const char* const tipo = e->porData ? "1" : "2";
  const printer::EcfLibrary& lib = ecfLibrary();
  // Each step must answer 1, else the communication error ends it; no file is signed here.
  if (lib.Bematech_FI_DownloadMFD("Download.mfd", tipo, AnsiArg(inicio), AnsiArg(termino), "1") != 1)
    return ErroComunicacao();
  lib.Bematech_FI_HabilitaDesabilitaRetornoEstendidoMFD("1");
  const QString espelho = NaPastaDoPrograma(QStringLiteral("EspelhodaMFD-PAF.txt"));
  if (lib.Bematech_FI_FormatoDadosMFD("Download.mfd", AnsiArg(espelho), "0", tipo, AnsiArg(inicio),
                                      AnsiArg(termino), "1") != 1)
    return ErroComunicacao();
  lib.Bematech_FI_HabilitaDesabilitaRetornoEstendidoMFD("1");
  Informa(QStringLiteral("Arquivo Gerado:") + espelho);
}

bool TeECF::ImportaReg60M() {
  if (!bematech()) return false;
  const printer::EcfLibrary& lib = ecfLibrary();
  // The master report writes retorno.txt, which is moved to reg60M.txt whether or not the report
  // succeeded.
  UltimoRetorno = lib.Bematech_FI_RelatorioTipo60Mestre();
  const bool mestre = AnalisaRetorno();
  // A missing retorno.txt throws even after a successful report, before the analytic report is
  // tried.
  if (!MoveRetorno(QStringLiteral("reg60M.txt")))
    throw platform::Error(QStringLiteral(
        "O arquivo retorno.txt não foi gerado\n\nProvavelmente o arquivo de configuração do "
        "ECF\n\nEsta configurado para outro diretorio diferente de C:\\"));
  // The analytic report runs only after a successful master one, and its file ends in reg60A.txt.
  if (!mestre) return false;
  UltimoRetorno = lib.Bematech_FI_RelatorioTipo60Analitico();
  const bool analitico = AnalisaRetorno();
  if (!MoveRetorno(QStringLiteral("reg60A.txt")))
    throw platform::Error(QStringLiteral("Unable to create backup file."));
  return analitico;
}

QString TeECF::RegistroTipo60() {
  // Always returns an empty string; the library's answer is not kept.
  if (bematech()) ecfLibrary().Bematech_FI_RegistrosTipo60();
  return QString();
}

QString TeECF::GerarCodigoMD5(const QString& caminho) {
  // Demo and Afrac give "0" without reading the file; other models than Bematech give an empty
  // string.
  if (impressora_ == TECFModelo::Demo || impressora_ == TECFModelo::Afrac) return QStringLiteral("0");
  if (!bematech()) return QString();
  // The library reads a copy, so that a file another program holds open can
  // still be summed. A name already taken is neither read nor deleted: the
  // original is summed instead.
  const QString copia = caminho + u'1';
  const bool copiado = QFile::copy(caminho, copia);
  // 32 characters hold an MD5 digest in hexadecimal.
  AnsiBuffer b(32);
  ecfLibrary().md5FromFile(AnsiArg(copiado ? copia : caminho), b.data());
  if (copiado) QFile::remove(copia);
  return b.text();
}

bool TeECF::InserirRegistroEAD(const QString& DirArquivo) {
  if (!bematech()) return false;
  QString publica, privada;
  RetornaChaves(publica, privada);
  AnsiBuffer b(256);
  // The file is checked before the library is called, so a missing one gets its own message and
  // leaves UltimoRetorno unchanged.
  if (!QFile::exists(DirArquivo)) {
    Caixa(QStringLiteral("Arquivo não existe!\"") + DirArquivo + u'"', QStringLiteral("ERRO"));
    return false;
  }
  // The 256-byte buffer receives the library's output, which is not used further; only an answer
  // of 0 counts as failure.
  UltimoRetorno =
      ecfLibrary().generateEAD(AnsiArg(DirArquivo), AnsiArg(publica), AnsiArg(privada), b.data(), 1);
  if (UltimoRetorno == 0) {
    Caixa(QStringLiteral("Erro de execução do comando de gerar o EAD!"), QStringLiteral("ERRO"));
    return false;
  }
  return true;
}

void TeECF::RetornaCOOInicialFinal(QString& COOInicial, QString& COOFinal) {
  if (!bematech()) return;
  // Six characters each for the first and last COO of the MFD. The library's answer is not
  // checked, and the outputs stay untouched on other models.
  AnsiBuffer inicial(6), final(6);
  ecfLibrary().Bematech_FI_InicioFimCOOsMFD(inicial.data(), final.data());
  COOInicial = inicial.text();
  COOFinal = final.text();
}
