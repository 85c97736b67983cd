// The fiscal printer component: the only way the system talks to the fiscal
// printer (ECF). Every operation first looks at the configured model
// (Impressora):
//   Bematec3         calls the vendor library (printer/ecf_library.h);
//   Demo             no library call: commands answer True, readings fixed
//                    values, where an operation lists a Demo answer;
//   None, SwedaMFD   no library call: False, empty text, 0;
//   Afrac            no library call: the operations that list it answer from
//                    UltimoRetorno alone, the others as None.
// Operations marked "any model" call the library whatever the model.
//
// With Bematec3 and no library bound, the first call throws platform::Error
// saying so (QX_ECF_LIBRARY); nothing is simulated behind the caller's back.
// Readings return the buffer as the library left it, untrimmed unless said.
// User-interface thread only; every call blocks until the library answers,
// and the status analysis may show modal messages in the middle of a call.
#ifndef QX_PRINTER_EECF_H_
#define QX_PRINTER_EECF_H_

#include "platform/datetime.h"

#include <QObject>
#include <QString>

#include <cstdint>

enum class TECFModelo : quint8 { None = 0, Demo = 1, Bematec3 = 2, SwedaMFD = 3, Afrac = 4 };

class TeECF;

// The owned records: each knows its owning component and holds only texts or
// flags, all empty or False when created.
class TRodape {
 public:
  explicit TRodape(TeECF* owner) : owner_(owner) {}
  TeECF* Owner() const { return owner_; }
  QString Linha1, Linha2, Linha3, Linha4, Linha5, Linha6, Linha7, Linha8;

 private:
  TeECF* owner_;
};

class TStatus {
 public:
  explicit TStatus(TeECF* owner) : owner_(owner) {}
  TeECF* Owner() const { return owner_; }
  bool GavetaAberta = false, CupomAberto = false, DiaAberto = false;

 private:
  TeECF* owner_;
};

class TTributacao {
 public:
  explicit TTributacao(TeECF* owner) : owner_(owner) {}
  TeECF* Owner() const { return owner_; }
  QString Isento, NaoTributado, Substituicao;
  QString Aliquota00, Aliquota01, Aliquota02, Aliquota03, Aliquota04, Aliquota05, Aliquota06,
      Aliquota07, Aliquota08, Aliquota09, Aliquota10, Aliquota11, Aliquota12, Aliquota13,
      Aliquota14, Aliquota15;

 private:
  TeECF* owner_;
};

class TPrinterDados {
 public:
  explicit TPrinterDados(TeECF* owner) : owner_(owner) {}
  TeECF* Owner() const { return owner_; }
  QString Mensagem, DataImp, HoraImp, Loja, Caixa, Serial, Operador, Reducoes, SeqIni, SeqFinal,
      NumCanc, GTInicial, GTFinal, ValorCanc, ValorDesc, ValorAcres;

 private:
  TeECF* owner_;
};

class TeECF : public QObject {
  Q_OBJECT

 public:
  explicit TeECF(QObject* owner = nullptr);
  ~TeECF() override;
  TeECF(const TeECF&) = delete;
  TeECF& operator=(const TeECF&) = delete;

  // --- properties ---
  TPrinterDados* Dados() const { return dados_; }
  TRodape* Rodape() const { return rodape_; }
  TStatus* Status() const { return status_; }
  TTributacao* Tributacao() const { return tributacao_; }
  TECFModelo Impressora() const { return impressora_; }
  void setImpressora(TECFModelo m) { impressora_ = m; }
  bool Pronto() const { return pronto_; }  // carried only; no operation uses it
  void setPronto(bool v) { pronto_ = v; }
  int32_t PortaSerial() const { return portaSerial_; }  // carried only
  void setPortaSerial(int32_t v) { portaSerial_ = v; }
  QString Eprom() const { return eprom_; }  // last serial number read
  void setEprom(const QString& v) { eprom_ = v; }
  bool ImpressoraMFD() const { return impressoraMFD_; }
  void setImpressoraMFD(bool v) { impressoraMFD_ = v; }
  QString NoCupom, UltimaResp, ValorCupom;  // carried only

  // --- port and power ---
  bool Abre_Porta();   // no library call; Afrac with UltimoRetorno not 0 shows it, False
  void Fecha_Porta();  // does nothing: the library owns the port
  bool ImpressoraLigada();
  // The check before fiscal work: the printer answers and its clock agrees
  // with the computer's (same day, within 900 seconds). A printer date or time
  // that does not convert throws platform::ConvertError.
  bool ChecaImpressora();

  // --- readings ---
  QString Numero_Cupom();  // the COO, six characters as the library wrote them
  QString ContadorRelGerencial();
  QString ContadorCreditoDebito();  // at most 6 characters
  QString ContadorCupomFiscal();
  QString ContadorGeralNaoFiscal();
  QString NumeroReducoes();  // any model; trimmed
  QString RetornaGrandeTotal();  // "0" for a blank buffer
  // Currency value (four decimals); a buffer that does not convert throws
  // platform::ConvertError.
  double SubTotal();
  QString AtualizaNumeroSerie();  // any model; trimmed, also into Eprom
  QString VersaoSoftwareBasico();
  QString RetornaIndicesAliquotasISSQN();
  QString LeituraFormasdePgto();
  void DataHoraSoftUserBaseLetraMFAdi(QString& dataUsuario, QString& dtSoftwareBasico,
                                      QChar& letra);
  void RetornaDataHoraImpressora(QString& data, QString& hora);
  bool AtualizaHora();
  QString AtualizaHoraUltimoCupom();
  // Throws platform::ConvertError when the printer's date does not convert.
  void DataHoraUltDocEmitido(platform::TDateTime& Data, QString& Hora);

  // --- non-fiscal documents ---
  // One call per line; the first line of a report opens it.
  bool RelatorioGerencial(const QString& sTexto);
  bool Fecha_RelatorioGerencial();
  // The receipt is always linked to the coupon number read from the printer;
  // NumeroCupom is not used.
  bool Abre_CupomNF(const QString& FormaPagamento, const QString& Valor,
                    const QString& NumeroCupom);
  bool Usa_CupomNF(const QString& sTexto);
  bool Fecha_CupomNF();
  bool AbreGaveta();
  bool ImprimeCheque(const QString& Banco, const QString& Valor, const QString& Favorecido,
                     const QString& Cidade, const QString& Data, const QString& Mensagem);
  bool Sangria(const QString& sValor);
  bool Suprimento(const QString& sValor);

  // --- fiscal coupon and daily readings ---
  bool AbreCupom(const QString& sTexto);
  // sInteiro and sDecimais are not used: the library always gets "0" and "01".
  bool VendeProduto(const QString& sCodigo, const QString& sDescricao, const QString& sTributacao,
                    bool sInteiro, const QString& sQtde, const QString& sValor,
                    const QString& sDesconto, quint8 sDecimais, const QString& sUnidade);
  bool VendeProdutoUnidade(const QString& sUnidade);  // keeps the unit for every model
  bool AumentaDescricao(const QString& sDescricao);
  bool CancelaItemGenerico(const QString& sRegistro);
  bool CancelaCupom();
  bool Fecha_Resumido(const QString& sCondicao, const QString& sMensagem);
  bool Fecha_Inicia_Fechamento(const QString& sAcrecimoDesconto, const QString& sTipo,
                               const QString& sValor);
  void Fecha_Efetua_Forma_Pgto(const QString& sDescricao, const QString& sValor);
  // Closes the coupon with the footer lines of Rodape, a signature block when
  // there are 3 or more, and the message (two 48-character lines). A refused
  // closing is retried once, shortened to footer lines 1 to 5 and the
  // signature line.
  void Fecha_Termina_Fechamento(const QString& sMensagem);
  bool LeituraX(const QString& AbreVinculado);  // prints only for exactly "N"
  bool ReducaoZ();  // asks first; anything but Yes answers False and sends nothing
  bool ChecaReducaoAuto();
  void CadAliquotas(const QString& sAliquota, int32_t sICMS_ISS);
  void Horario_Verao();
  void ConfiguracoesECF();

  // --- fiscal memory and MFD exports (files in the program folder) ---
  void MemoriaFiscal(const QString& Data1, const QString& Data2);
  void ReducaoFiscal(const QString& sCodigo1, const QString& sCodigo2);
  // A range whose first text holds "/" is a date range, otherwise one of
  // reduction numbers (fiscal memory) or COO numbers (MFD).
  void GerarMemoriaFiscalCompl(const QString& inicio, const QString& termino, bool Impresso);
  void GerarMemoriaFiscalSimp(const QString& Inicio, const QString& termino, bool Impresso);
  void ArquivoMFD(const QString& inicio, const QString& termino, bool intervaloData);  // any model
  void ArquivoMFD(const QString& inicio, const QString& termino, const QString& cRazao,
                  const QString& cEndereco, const QString& tipoArquivo);  // any model
  void EspelhoMFD(const QString& inicio, const QString& termino);        // any model
  // Throws platform::Error when the library left no retorno.txt to move.
  bool ImportaReg60M();
  QString RegistroTipo60();  // always empty
  QString GerarCodigoMD5(const QString& caminho);
  bool InserirRegistroEAD(const QString& DirArquivo);
  // The component's key pair: the RSA modulus and private exponent, 256
  // hexadecimal digits each (public exponent 65537). Any model.
  static void RetornaChaves(QString& _ChavePublica, QString& _ChavePrivada);
  void RetornaCOOInicialFinal(QString& COOInicial, QString& COOFinal);

  // --- last Z reduction and operator readouts ---
  QString dadosUltimaReducao();
  QString dadosUltimaReducaoMFD();
  QString DatamovUltRedZ();
  QString DataHoraReducao();  // any model
  // Any model; the zero date for a blank date buffer. Throws
  // platform::ConvertError for a date that does not convert.
  platform::TDateTime DataUltReducao();
  // Throws platform::ConvertError when the printer's date does not convert.
  void DataHoraUltReducaoZ(platform::TDateTime& data, QString& hora);
  // The three forms: the reduction counters and the day's gross sales; all
  // 19 outputs; and the worker, which adds the service-tax totals when asked.
  // A field from the partial totals on that does not convert shows a warning
  // and sets the gross total to 0; a grand total that does not convert throws
  // platform::ConvertError. All answer 0.
  int32_t RetornaDadosUltReducaoZ(QString& CRZ, QString& CReinZ, double& TVenBDiaria);
  int32_t RetornaDadosUltReducaoZ(QString& Modo, QString& CRZ, QString& CReinZ, QString& Data,
                                  QString& Contador1, QString& Contador2, QString& Contador3,
                                  QString& Contador4, QString& Contador5, double& GrandeTotal,
                                  double& TotalU, double& NuncaEscrito, double& Total560,
                                  double& Total590, double& TotalISSQN, double& Total575,
                                  double& TotalBruto, double (&Parciais)[16],
                                  double (&Percentuais)[16]);
  int32_t RetornaDadosUltReducaoZ(QString& Modo, QString& CRZ, QString& CReinZ, QString& Data,
                                  QString& Contador1, QString& Contador2, QString& Contador3,
                                  QString& Contador4, QString& Contador5, double& GrandeTotal,
                                  double& TotalU, double& NuncaEscrito, double& Total560,
                                  double& Total590, double& TotalISSQN, double& Total575,
                                  double& TotalBruto, double (&Parciais)[16],
                                  double (&Percentuais)[16], bool ComISSQN);
  void NumeroCupom();       // any model; each readout shows a message
  void CuponsCancelados();
  void VersaoFirmware();
  void DataHoraImpressora();
  void AliqCadastradas();
  void FormasdePagamento();

 protected:
  // The clock comparison shared by ChecaImpressora and AtualizaHora: True
  // unless a message was shown.
  bool ComparaRelogio(const QString& data, const QString& hora);

 private:
  bool bematech() const { return impressora_ == TECFModelo::Bematec3; }

  TPrinterDados* dados_;
  TTributacao* tributacao_;
  TRodape* rodape_;
  TStatus* status_;
  TECFModelo impressora_ = TECFModelo::None;
  bool pronto_ = false;  // declared default True, but a new component holds False
  int32_t portaSerial_ = 0;
  QString eprom_;
  bool impressoraMFD_ = false;
  QString unidadeMedida_;
  bool relatorioAberto_ = false;  // a management report opened and not yet closed
};

// The component under the name placed on the main form.
class TePrinter : public TeECF {
  Q_OBJECT

 public:
  using TeECF::TeECF;
};

#endif  // QX_PRINTER_EECF_H_
