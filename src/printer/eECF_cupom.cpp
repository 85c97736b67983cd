// TeECF: the fiscal coupon and the daily readings.
#include "printer/eECF.h"

#include "platform/dialogs.h"
#include "printer/eBematech3.h"
#include "printer/ecf_library.h"
#include "printer/ecf_text.h"
#include "util/eFuncoes.h"

#include <exception>

using printer::ecfLibrary;
using printer::text::AnsiArg;

namespace {

// Each row of the closing text is padded or cut to this many characters, so the tests expect its
// length to be a multiple of 48; the message takes two such rows (96).
constexpr int kLargura = 48;  // characters of a printed closing line
const QString kLinhaAssinatura = QStringLiteral("_________________________________");

// The footer lines of Rodape, in order, that hold something besides blanks;
// at most `ate` of the eight are looked at.
QStringList LinhasRodape(const TRodape& r, int ate) {
  // The eight footer fields in slot order, so they can be walked by index; `ate` must not pass 8,
  // the array's size.
  const QString linhas[] = {r.Linha1, r.Linha2, r.Linha3, r.Linha4,
                            r.Linha5, r.Linha6, r.Linha7, r.Linha8};
  QStringList out;
  // Only the first `ate` slots are looked at. A slot holding only blanks (as "  \t ") is dropped
  // without being counted, so later lines move up; a 60-character line comes out cut to 48.
  for (int i = 0; i < ate; ++i)
    if (!TiraEspacos(linhas[i]).isEmpty()) out << AlinhaEsquerda(linhas[i], kLargura);
  return out;
}

// The footer, a signature block when there are three lines or more (never
// more than eight lines together), then the message in two lines.
QString TextoFechamento(const TRodape& r, const QString& mensagem) {
  const QStringList rodape = LinhasRodape(r, 8);
  QString texto = rodape.join(QString());
  // n counts the rows emitted so far; the block below adds a row only while that keeps footer and
  // block at eight rows or fewer.
  int n = int(rodape.size());
  // Fewer than three footer lines get no signature block at all.
  if (n >= 3) {
    // The blank spacer only fits when both signature rows fit too. Three lines give blank,
    // underscores and "Assinatura" (6 rows); six lines give underscores and "Assinatura" (8);
    // seven lines give only the underscores (8); eight lines give nothing.
    if (n < 6) {
      texto += Espacos(kLargura);
      ++n;
    }
    if (n < 8) {
      texto += AlinhaEsquerda(kLinhaAssinatura, kLargura);
      ++n;
    }
    // n is not raised here because nothing else follows in the block.
    if (n < 8) texto += Centraliza(QStringLiteral("Assinatura"), kLargura);
  }
  // The message always takes two rows: padded to 96 when short or empty, cut when longer (150
  // characters become 96).
  return texto + AlinhaEsquerda(mensagem, 2 * kLargura);
}

// The closing retried after a refusal: lines 1 to 5, a blank line and the
// signature line; no "Assinatura" and no message.
QString TextoFechamentoCurto(const TRodape& r) {
  // Takes slots 1 to 5 only, whatever stands in 6 to 8, and always adds the blank and the
  // underscores, so the text has at most seven rows. With slots "1", "2", " ", "4", "5" it is four
  // lines, the blank and the underscores.
  return LinhasRodape(r, 5).join(QString()) + Espacos(kLargura) +
         AlinhaEsquerda(kLinhaAssinatura, kLargura);
}

}  // namespace

// Under Demo it succeeds with no printer. Under Afrac it makes no call and only reports whether
// the last return code was 0; other models than Bematech get false.
bool TeECF::AbreCupom(const QString& sTexto) {
  if (impressora_ == TECFModelo::Demo) return true;
  if (impressora_ == TECFModelo::Afrac) return UltimoRetorno == 0;
  if (!bematech()) return false;
  // The power check runs before opening, but its answer does not stop the command here.
  ChecaLigada();
  UltimoRetorno = ecfLibrary().Bematech_FI_AbreCupom(AnsiArg(sTexto));
  return AnalisaRetorno();
}

// The unnamed parameters take no part. The library gets value before quantity, a fixed "0" between
// quantity and discount, and department "01", as the tests check. There is no Afrac case, so Afrac
// falls to the Bematech check.
bool TeECF::VendeProduto(const QString& sCodigo, const QString& sDescricao,
                         const QString& sTributacao, bool /*sInteiro*/, const QString& sQtde,
                         const QString& sValor, const QString& sDesconto, quint8 /*sDecimais*/,
                         const QString& sUnidade) {
  if (impressora_ == TECFModelo::Demo) return true;
  if (!bematech()) return false;
  UltimoRetorno = ecfLibrary().Bematech_FI_VendeItemDepartamento(
      AnsiArg(sCodigo), AnsiArg(sDescricao), AnsiArg(sTributacao), AnsiArg(sValor), AnsiArg(sQtde),
      "0", AnsiArg(sDesconto), "01", AnsiArg(sUnidade));
  return AnalisaRetorno();
}

bool TeECF::VendeProdutoUnidade(const QString& sUnidade) {
  // Stored before the model check, so the unit is kept even when no command is sent.
  unidadeMedida_ = sUnidade;
  if (!bematech()) return false;
  UltimoRetorno = ecfLibrary().Bematech_FI_UsaUnidadeMedida(AnsiArg(sUnidade));
  return AnalisaRetorno();
}

bool TeECF::AumentaDescricao(const QString& sDescricao) {
  if (!bematech()) return false;
  UltimoRetorno = ecfLibrary().Bematech_FI_AumentaDescricaoItem(AnsiArg(sDescricao));
  return AnalisaRetorno();
}

// Like AbreCupom but with no power check: Demo succeeds, and Afrac reports whether the last return
// code was 0.
bool TeECF::CancelaItemGenerico(const QString& sRegistro) {
  if (impressora_ == TECFModelo::Demo) return true;
  if (impressora_ == TECFModelo::Afrac) return UltimoRetorno == 0;
  if (!bematech()) return false;
  UltimoRetorno = ecfLibrary().Bematech_FI_CancelaItemGenerico(AnsiArg(sRegistro));
  return AnalisaRetorno();
}

// Same pattern as CancelaItemGenerico, for the whole coupon.
bool TeECF::CancelaCupom() {
  if (impressora_ == TECFModelo::Demo) return true;
  if (impressora_ == TECFModelo::Afrac) return UltimoRetorno == 0;
  if (!bematech()) return false;
  UltimoRetorno = ecfLibrary().Bematech_FI_CancelaCupom();
  return AnalisaRetorno();
}

// No Afrac case: Afrac goes to the Bematech check.
bool TeECF::Fecha_Resumido(const QString& sCondicao, const QString& sMensagem) {
  if (impressora_ == TECFModelo::Demo) return true;
  if (!bematech()) return false;
  UltimoRetorno = ecfLibrary().Bematech_FI_FechaCupomResumido(AnsiArg(sCondicao), AnsiArg(sMensagem));
  return AnalisaRetorno();
}

bool TeECF::Fecha_Inicia_Fechamento(const QString& sAcrecimoDesconto, const QString& sTipo,
                                    const QString& sValor) {
  if (impressora_ == TECFModelo::Demo) return true;
  if (!bematech()) return false;
  UltimoRetorno = ecfLibrary().Bematech_FI_IniciaFechamentoCupom(AnsiArg(sAcrecimoDesconto),
                                                                  AnsiArg(sTipo), AnsiArg(sValor));
  return AnalisaRetorno();
}

// Returns nothing: the outcome is left in UltimoRetorno and handled by AnalisaRetorno.
void TeECF::Fecha_Efetua_Forma_Pgto(const QString& sDescricao, const QString& sValor) {
  if (!bematech()) return;
  UltimoRetorno = ecfLibrary().Bematech_FI_EfetuaFormaPagamento(AnsiArg(sDescricao), AnsiArg(sValor));
  AnalisaRetorno();
}

void TeECF::Fecha_Termina_Fechamento(const QString& sMensagem) {
  if (!bematech()) return;
  const printer::EcfLibrary& lib = ecfLibrary();
  try {
    // rodape_ must point to a footer here. The first attempt sends footer, signature block and
    // message, and its answer is analysed before it is tested.
    UltimoRetorno = lib.Bematech_FI_TerminaFechamentoCupom(AnsiArg(TextoFechamento(*rodape_, sMensagem)));
    AnalisaRetorno();
    // Any answer but 1 counts as a refusal: the user is told, and the shortened text is sent once.
    // A second refusal brings no third attempt.
    if (UltimoRetorno != 1) {
      ExibeMensagem(QStringLiteral("Houve um erro "),
                    QStringLiteral("A observação ultrapassou o limite permitido"),
                    QStringLiteral("O cupom sera fechado somente com uma parte da observação"));
      UltimoRetorno = lib.Bematech_FI_TerminaFechamentoCupom(AnsiArg(TextoFechamentoCurto(*rodape_)));
    }
  } catch (const std::exception&) {
    // Whatever went wrong, the coupon must not stay open: closed bare.
    UltimoRetorno = lib.Bematech_FI_TerminaFechamentoCupom(nullptr);
  }
  // Analyses the last answer: the retry's, the bare closing's, or the first one again when it
  // succeeded.
  AnalisaRetorno();
}

bool TeECF::LeituraX(const QString& AbreVinculado) {
  if (impressora_ == TECFModelo::Demo) return true;
  // Under Afrac nothing is sent; the call reports whether the last return code was 1.
  if (impressora_ == TECFModelo::Afrac) return UltimoRetorno == 1;
  if (!bematech()) return false;
  // Any argument but exactly "N" (also "n", "N " or empty) succeeds without printing.
  if (AbreVinculado != QLatin1String("N")) return true;
  ChecaLigada();
  // The power check's answer is read from UltimoRetorno; with the printer off it is not 1, and no
  // reading is asked for.
  if (UltimoRetorno != 1) return false;
  UltimoRetorno = ecfLibrary().Bematech_FI_LeituraX();
  return AnalisaRetorno();
}

bool TeECF::ReducaoZ() {
  // The question comes before any model check, so even Demo and unsupported models ask it, and a
  // "No" returns false with no command sent.
  const platform::DialogResult resposta = platform::dialogs().messageDlg(
      QStringLiteral("A Redução Z impossibilitará novas impressões\nde Cupons Fiscais!\n\nContinua ?"),
      platform::DialogIcon::Question, platform::DialogButtons::YesNo);
  if (resposta != platform::DialogResult::Yes) return false;
  // Demo succeeds after the "Yes" without reducing.
  if (impressora_ == TECFModelo::Demo) return true;
  if (!bematech()) return false;
  UltimoRetorno = ecfLibrary().Bematech_FI_ReducaoZ(nullptr, nullptr);
  return AnalisaRetorno();
}

bool TeECF::ChecaReducaoAuto() {
  if (!bematech()) return false;
  // Starts at 0, so a call that never sets it reads as no automatic reduction. The return code is
  // stored but not analysed, so no message is shown.
  int32_t automatica = 0;
  UltimoRetorno = ecfLibrary().Bematech_FI_VerificaReducaoZAutomatica(&automatica);
  return automatica == 1;
}

void TeECF::CadAliquotas(const QString& sAliquota, int32_t sICMS_ISS) {
  if (!bematech()) return;
  // The power check's answer does not stop the programming.
  ChecaLigada();
  UltimoRetorno = ecfLibrary().Bematech_FI_ProgramaAliquota(AnsiArg(sAliquota), sICMS_ISS);
  AnalisaRetorno();
}

void TeECF::Horario_Verao() {
  if (!bematech()) return;
  ChecaLigada();
  // Of the commands here, only this one stops when the power check's answer is not 1.
  if (UltimoRetorno != 1) return;
  UltimoRetorno = ecfLibrary().Bematech_FI_ProgramaHorarioVerao();
  AnalisaRetorno();
}

void TeECF::ConfiguracoesECF() {
  if (!bematech()) return;
  ChecaLigada();
  // Prints even when the power check failed.
  UltimoRetorno = ecfLibrary().Bematech_FI_ImprimeConfiguracoesImpressora();
  AnalisaRetorno();
}
