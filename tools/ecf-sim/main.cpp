// ecf-sim: shows and changes the simulated fiscal printer's state, injects
// faults, registers a sale as the shop's sales system does, and runs a fiscal
// day through the printer component (coupons, X, Z, fiscal memory, MFD) so
// that a technician can rehearse it from the shell.
#include "platform/dialogs.h"
#include "printer/eBematech3.h"
#include "printer/eECF.h"
#include "printer/ecf_library.h"
#include "printer/simulator/ead_signature.h"
#include "printer/simulator/ecf_simulator.h"

#include "platform/error.h"
#include "platform/paths.h"

#include "cli.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>

namespace {

QTextStream out(stdout);
QTextStream err(stderr);

const cli::Tool kTool{"ecf-sim",
    "uso: ecf-sim [--dir PASTA] COMANDO\n"
    "  estado                         mostra contadores, documento aberto, status e falhas\n"
    "  falha desligada|ligada         liga/desliga a impressora\n"
    "  falha papel normal|pouco|fim   estado do papel\n"
    "  falha nak|sem-nak              recusa (NAK) todo comando\n"
    "  falha cupom-aberto             deixa um cupom fiscal aberto\n"
    "  falha retorno FUNCAO CODIGO    a função devolve CODIGO sem executar\n"
    "  falha limpa                    remove todas as falhas\n"
    "  relogio SEGUNDOS               relógio da impressora adiantado (negativo: atrasado)\n"
    "  venda [COD:DESCRICAO:QTD:PRECO ...]   registra um cupom fiscal (o COO avança)\n"
    "  relatorio LINHA...             imprime um relatório gerencial pelo componente\n"
    "  bobina                         mostra a bobina (bobina.txt)\n"
    "  cupom [opções] COD:DESCRICAO:QTD:PRECO[:ALIQUOTA]...\n"
    "                                 emite um cupom fiscal inteiro pelo componente; opções:\n"
    "                                 --desconto V, --acrescimo V, --pagamento FORMA:VALOR\n"
    "                                 (repetível; sem ela, Dinheiro pelo total), --rodape LINHA\n"
    "                                 (até 8), --mensagem TEXTO. Alíquota padrão: FF\n"
    "  cancela-cupom                  cancela o cupom aberto ou o último emitido\n"
    "  leitura-x                      imprime a leitura X\n"
    "  reducao-z                      imprime a redução Z e mostra os dados que ela gravou\n"
    "  memoria-fiscal DE ATE [--arquivo]\n"
    "                                 leitura da memória fiscal por datas (dd/mm/aa) ou por\n"
    "                                 número de redução; --arquivo grava retorno.txt assinado\n"
    "  mfd DE ATE [--razao R] [--endereco E]\n"
    "                                 baixa a MFD por datas: espelho (EspelhodaMFD-PAF.txt) e\n"
    "                                 arquivo tipo E assinado (ArquivoMFD-PAF.txt)\n"
    "  verificar-ead ARQUIVO          confere o registro EAD de um arquivo com a chave pública\n"
    "  --dir PASTA                    pasta da impressora simulada (ecf-simulador.ini, bobina.txt);\n"
    "                                 precisa existir. Sem ela: $QX_ECF_SIM_DIR, senão a pasta do\n"
    "                                 programa fpopular instalado junto (/usr/lib/fpopular)\n"
    "  --help                         mostra este texto\n"
    "Os arquivos gerados (retorno.txt, Download.mfd, espelho, arquivo tipo E) ficam na pasta\n"
    "da impressora simulada.\n"
    "Saída: 0 feito, 1 falha, 2 uso incorreto.\n"};

// Messages of the printer component, on the terminal. Questions take their
// first button (the Z reduction's is Yes: the technician asked for it).
// Every error, warning or status message counts as a failure of the command.
class ConsoleDialogs : public platform::Dialogs {
 public:
  void message(const QString& t) override { show(t); }
  platform::DialogResult messageBox(const QString& t, const QString& c, platform::DialogIcon,
                                    platform::DialogButtons b) override {
    show(QStringLiteral("[%1] %2").arg(c, t));
    failed = true;  // the component's boxes all report a fault
    return platform::defaultResult(b);
  }
  platform::DialogResult messageDlg(const QString& t, platform::DialogIcon icon,
                                    platform::DialogButtons b) override {
    show(t);
    if (icon == platform::DialogIcon::Error || icon == platform::DialogIcon::Warning) failed = true;
    return platform::defaultResult(b);
  }
  void errorBox(const QString& t) override {
    show(t);
    failed = true;
  }
  void threeLines(const QString& a, const QString& b, const QString& c) override {
    show(QStringList{a, b, c}.join(QStringLiteral(" / ")));
    failed = true;
  }
  void notice(const QString& a, const QString& b, const QString& c, const QString& d) override {
    show(QStringList{a, b, c, d}.join(QStringLiteral(" / ")));
    failed = true;
  }
  void beep() override {}
  bool failed = false;

 private:
  static void show(const QString& t) { err << "impressora: " << t << Qt::endl; }
};

// The printer component on the simulated printer, its messages on the
// terminal, for one command.
class Component {
 public:
  Component() {
    platform::installDialogs(&console);
    printer::installEcfLibrary(&printer::simulatorLibrary());
    ecf.setImpressora(TECFModelo::Bematec3);
    ecf.setImpressoraMFD(true);
  }
  ~Component() { platform::installDialogs(nullptr); }
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  ConsoleDialogs console;
  TePrinter ecf;
};

QString paperName(ecfsim::Paper p) {
  return p == ecfsim::Paper::Low ? QStringLiteral("pouco")
         : p == ecfsim::Paper::Out ? QStringLiteral("fim") : QStringLiteral("normal");
}

int showState() {
  const ecfsim::Snapshot s = ecfsim::snapshot();
  out << "Impressora fiscal SIMULADA " << s.model << "  série " << s.serial << "\n"
      << "pasta: " << ecfsim::directory() << "\n"
      << "COO " << s.coo << "  CRZ " << s.crz << "  CRO " << s.cro << "  GNF " << s.gnf << "  GRG "
      << s.grg << "  CCF " << s.ccf << "  CDC " << s.cdc << "  cancelados " << s.cancelled << "\n"
      << "grande total R$ " << QString::number(s.grandTotalCents / 100.0, 'f', 2).replace(u'.', u',') << "\n"
      << "documento aberto: " << s.openDocument;
  if (s.openDocument == QLatin1String("cupom"))
    out << " (subtotal R$ " << QString::number(s.couponSubtotalCents / 100.0, 'f', 2).replace(u'.', u',') << ")";
  out << "\núltimo documento: " << (s.lastDocument.isEmpty() ? QStringLiteral("nenhum") : s.lastDocument)
      << "\nrelógio: " << s.clockOffsetSeconds << " s em relação ao computador"
      << "\núltimo status: ACK " << s.ack << "  ST1 " << s.status1 << "  ST2 " << s.status2
      << "\nfalhas: desligada=" << (s.faults.off ? "sim" : "não")
      << " papel=" << paperName(s.faults.paper) << " nak=" << (s.faults.nak ? "sim" : "não");
  for (auto it = s.faults.returnCodes.cbegin(); it != s.faults.returnCodes.cend(); ++it)
    out << " " << it.key() << "=" << it.value();
  out << Qt::endl;
  return 0;
}

int fault(const QStringList& a) {
  ecfsim::Faults f = ecfsim::snapshot().faults;
  const QString what = a.value(0);
  if (what == QLatin1String("desligada")) f.off = true;
  else if (what == QLatin1String("ligada")) f.off = false;
  else if (what == QLatin1String("nak")) f.nak = true;
  else if (what == QLatin1String("sem-nak")) f.nak = false;
  else if (what == QLatin1String("limpa")) f = ecfsim::Faults{};
  else if (what == QLatin1String("papel")) {
    const QString p = a.value(1);
    if (p == QLatin1String("normal")) f.paper = ecfsim::Paper::Normal;
    else if (p == QLatin1String("pouco")) f.paper = ecfsim::Paper::Low;
    else if (p == QLatin1String("fim")) f.paper = ecfsim::Paper::Out;
    else throw cli::UsageError("papel: use normal, pouco ou fim");
  } else if (what == QLatin1String("retorno")) {
    bool ok = false;
    const int code = a.value(2).toInt(&ok);
    if (!printer::ecfFunctionNames().contains(a.value(1)) || !ok)
      throw cli::UsageError("retorno: informe uma função da biblioteca e um código inteiro");
    f.returnCodes.insert(a.value(1), code);
  } else if (what == QLatin1String("cupom-aberto")) {
    ecfsim::leaveCouponOpen();
    return showState();
  } else {
    throw cli::UsageError("falha desconhecida: " + what.toStdString());
  }
  ecfsim::setFaults(f);
  return showState();
}

int sale(const QStringList& a) {
  QList<ecfsim::SaleItem> items;
  for (const QString& item_text : a) {
    const QStringList p = item_text.split(u':');
    if (p.size() != 4)
      throw cli::UsageError(QStringLiteral("item \"%1\": use CODIGO:DESCRICAO:QTD:PRECO").arg(item_text).toStdString());
    ecfsim::SaleItem it;
    it.code = p[0];
    it.description = p[1];
    it.quantity = p[2];
    it.unitPrice = p[3];
    items << it;
  }
  if (items.isEmpty())
    items << ecfsim::SaleItem{QStringLiteral("7896004703398"), QStringLiteral("LOSARTANA POTASSICA 50MG"),
                              QStringLiteral("FF"), QStringLiteral("1"), QStringLiteral("9,90")};
  const int coo = ecfsim::registerSale(items);
  out << "cupom fiscal registrado: COO " << QStringLiteral("%1").arg(coo, 6, 10, QLatin1Char('0'))
      << Qt::endl;
  return 0;
}

int report(const QStringList& lines) {
  Component c;
  bool ok = true;
  for (const QString& l : lines) ok = c.ecf.RelatorioGerencial(l) && ok;
  ok = c.ecf.Fecha_RelatorioGerencial() && ok;
  out << "relatório gerencial " << (ok ? "impresso" : "com falhas") << ": COO " << c.ecf.Numero_Cupom()
      << Qt::endl;
  return ok ? 0 : 1;
}

int tape() {
  QFile f(ecfsim::tapePath());
  if (!f.open(QIODevice::ReadOnly)) {
    out << "bobina vazia (" << ecfsim::tapePath() << ")" << Qt::endl;
    return 0;
  }
  out << QString::fromUtf8(f.readAll());
  out.flush();
  return 0;
}

QString money(qint64 cents) {
  return QString::number(cents / 100.0, 'f', 2).replace(u'.', u',');
}

// The value of an option that needs one, or a usage error.
QString optionValue(const QStringList& a, int& i) {
  if (i + 1 >= a.size()) throw cli::UsageError((a[i] + QStringLiteral(": falta o valor")).toStdString());
  return a[++i];
}

int coupon(const QStringList& a) {
  QString desconto, acrescimo, mensagem;
  QList<QPair<QString, QString>> pagamentos;
  QStringList rodape;
  QList<QStringList> itens;
  for (int i = 0; i < a.size(); ++i) {
    const QString& x = a[i];
    if (x == QLatin1String("--desconto")) desconto = optionValue(a, i);
    else if (x == QLatin1String("--acrescimo")) acrescimo = optionValue(a, i);
    else if (x == QLatin1String("--mensagem")) mensagem = optionValue(a, i);
    else if (x == QLatin1String("--rodape")) rodape << optionValue(a, i);
    else if (x == QLatin1String("--pagamento")) {
      const QString p = optionValue(a, i);
      const int colon = int(p.lastIndexOf(u':'));
      if (colon <= 0) throw cli::UsageError((QStringLiteral("--pagamento \"%1\": use FORMA:VALOR").arg(p)).toStdString());
      pagamentos << qMakePair(p.left(colon), p.mid(colon + 1));
    } else if (x.startsWith(QLatin1String("--"))) {
      throw cli::UsageError((QStringLiteral("cupom: opção desconhecida: ") + x).toStdString());
    } else {
      QStringList f = x.split(u':');
      if (f.size() == 4) f << QStringLiteral("FF");
      if (f.size() != 5)
        throw cli::UsageError((QStringLiteral("item \"%1\": use COD:DESCRICAO:QTD:PRECO[:ALIQUOTA]").arg(x)).toStdString());
      itens << f;
    }
  }
  if (itens.isEmpty()) throw cli::UsageError("cupom: informe ao menos um item");
  if (rodape.size() > 8) throw cli::UsageError("cupom: no máximo 8 linhas de rodapé");
  if (!desconto.isEmpty() && !acrescimo.isEmpty())
    throw cli::UsageError("cupom: desconto ou acréscimo, não os dois");

  Component c;
  QString* linhas[] = {&c.ecf.Rodape()->Linha1, &c.ecf.Rodape()->Linha2, &c.ecf.Rodape()->Linha3,
                       &c.ecf.Rodape()->Linha4, &c.ecf.Rodape()->Linha5, &c.ecf.Rodape()->Linha6,
                       &c.ecf.Rodape()->Linha7, &c.ecf.Rodape()->Linha8};
  for (int i = 0; i < rodape.size(); ++i) *linhas[i] = rodape[i];
  const ecfsim::Snapshot antes = ecfsim::snapshot();
  bool ok = c.ecf.AbreCupom(QString());
  for (const QStringList& f : itens)
    ok = ok && c.ecf.VendeProduto(f[0], f[1], f[4], false, f[2], f[3], QStringLiteral("0"), 2,
                                  QStringLiteral("UN"));
  ok = ok && c.ecf.Fecha_Inicia_Fechamento(acrescimo.isEmpty() ? QStringLiteral("D") : QStringLiteral("A"),
                                           QStringLiteral("$"),
                                           acrescimo.isEmpty() ? (desconto.isEmpty() ? QStringLiteral("0") : desconto)
                                                               : acrescimo);
  const qint64 total = ecfsim::snapshot().couponSubtotalCents;
  if (ok) {
    if (pagamentos.isEmpty()) pagamentos << qMakePair(QStringLiteral("Dinheiro"), money(total));
    for (const auto& [forma, valor] : pagamentos) c.ecf.Fecha_Efetua_Forma_Pgto(forma, valor);
    c.ecf.Fecha_Termina_Fechamento(mensagem);
  }
  const ecfsim::Snapshot depois = ecfsim::snapshot();
  if (depois.openDocument == QLatin1String("cupom")) {
    // A rehearsal must not leave the printer blocked by its coupon.
    c.ecf.CancelaCupom();
    throw platform::Error(QStringLiteral("o cupom não foi concluído e foi cancelado"));
  }
  if (!ok || depois.ccf == antes.ccf) {
    throw platform::Error(QStringLiteral("o cupom não foi emitido"));
  }
  out << "cupom fiscal emitido: COO " << QStringLiteral("%1").arg(depois.coo, 6, 10, QLatin1Char('0'))
      << "  total R$ " << money(total) << "  grande total R$ " << money(depois.grandTotalCents) << Qt::endl;
  return 0;
}

int cancelCoupon() {
  Component c;
  const bool ok = c.ecf.CancelaCupom();
  out << (ok ? "cupom cancelado" : "cancelamento recusado") << ": cancelados "
      << ecfsim::snapshot().cancelled << Qt::endl;
  return ok ? 0 : 1;
}

int readingX() {
  Component c;
  const bool ok = c.ecf.LeituraX(QStringLiteral("N"));
  out << (ok ? "leitura X impressa" : "leitura X recusada") << ": COO " << c.ecf.Numero_Cupom() << Qt::endl;
  return ok ? 0 : 1;
}

int reductionZ() {
  Component c;
  if (!c.ecf.ReducaoZ()) {
    throw platform::Error(QStringLiteral("redução Z recusada"));
  }
  QString crz, creinz;
  double vendaBruta = 0;
  c.ecf.RetornaDadosUltReducaoZ(crz, creinz, vendaBruta);
  out << "redução Z impressa: CRZ " << crz << "  CRO " << creinz << "  movimento "
      << c.ecf.DatamovUltRedZ() << "  venda bruta R$ "
      << QString::number(vendaBruta, 'f', 2).replace(u'.', u',') << "  grande total R$ "
      << money(ecfsim::snapshot().grandTotalCents) << Qt::endl;
  return c.console.failed ? 1 : 0;
}

int fiscalMemory(const QStringList& a) {
  QStringList range = a;
  const bool toFile = range.removeAll(QStringLiteral("--arquivo")) > 0;
  if (range.size() != 2) throw cli::UsageError("memoria-fiscal: informe DE e ATE");
  Component c;
  c.ecf.GerarMemoriaFiscalCompl(range[0], range[1], !toFile);
  if (c.console.failed) return 1;
  out << (toFile ? "memória fiscal gravada e assinada: " + platform::programFolder() + "/retorno.txt"
                 : QStringLiteral("leitura da memória fiscal impressa"))
      << Qt::endl;
  return 0;
}

int mfd(const QStringList& a) {
  QString razao = QStringLiteral("FARMACIA SIMULADA"), endereco = QStringLiteral("RUA DA SIMULACAO, 1");
  QStringList range;
  for (int i = 0; i < a.size(); ++i) {
    if (a[i] == QLatin1String("--razao")) razao = optionValue(a, i);
    else if (a[i] == QLatin1String("--endereco")) endereco = optionValue(a, i);
    else if (a[i].startsWith(QLatin1String("--"))) throw cli::UsageError((QStringLiteral("mfd: opção desconhecida: ") + a[i]).toStdString());
    else range << a[i];
  }
  if (range.size() != 2) throw cli::UsageError("mfd: informe DE e ATE");
  Component c;
  c.ecf.EspelhoMFD(range[0], range[1]);
  if (c.console.failed) return 1;
  c.ecf.ArquivoMFD(range[0], range[1], razao, endereco, QStringLiteral("MF"));
  if (c.console.failed) return 1;
  QString publica, privada;
  TeECF::RetornaChaves(publica, privada);
  const QString arquivo = platform::programFolder() + QStringLiteral("/ArquivoMFD-PAF.txt");
  if (ecfsim::verifyEad(arquivo, publica) != ecfsim::EadCheck::Valid) {
    throw platform::Error(arquivo + QStringLiteral(": sem assinatura válida"));
  }
  out << "espelho: " << platform::programFolder() << "/EspelhodaMFD-PAF.txt\n"
      << "arquivo tipo E assinado: " << arquivo << Qt::endl;
  return 0;
}

int verifyEad(const QStringList& a) {
  if (a.size() != 1) throw cli::UsageError("verificar-ead: informe o ARQUIVO");
  QString publica, privada;
  TeECF::RetornaChaves(publica, privada);
  const ecfsim::EadCheck r = ecfsim::verifyEad(a[0], publica);
  if (r != ecfsim::EadCheck::Valid) throw platform::Error(a[0] + QStringLiteral(": ") + ecfsim::eadCheckText(r));
  out << a[0] << ": " << ecfsim::eadCheckText(r) << Qt::endl;
  return 0;
}

// Where the state lives: --dir, else $QX_ECF_SIM_DIR, else the folder of the
// fpopular program this tool is installed beside (where the program's own
// simulated printer looks). Never a folder that does not exist.
QString simulatorFolder(QStringList& args) {
  QString folder;
  if (args.value(0) == QLatin1String("--dir")) {
    if (args.size() < 2) throw cli::UsageError("--dir precisa de uma pasta");
    folder = args[1];
    args = args.mid(2);
    if (!QFileInfo(folder).isDir())
      throw platform::Error(QStringLiteral("pasta %1: não existe (crie-a antes)").arg(folder));
    return QDir(folder).absolutePath();
  }
  folder = QString::fromLocal8Bit(qgetenv("QX_ECF_SIM_DIR"));
  if (!folder.isEmpty()) {
    if (!QFileInfo(folder).isDir())
      throw platform::Error(QStringLiteral("pasta %1 (QX_ECF_SIM_DIR): não existe").arg(folder));
    return folder;
  }
  if (!QFileInfo::exists(platform::programFolder() + QStringLiteral("/fpopular")))
    throw cli::UsageError("informe a pasta da impressora simulada com --dir PASTA ou QX_ECF_SIM_DIR");
  return platform::programFolder();
}

int run() {
  QStringList args = QCoreApplication::arguments().mid(1);
  qputenv("QX_ECF_SIM_DIR", QFile::encodeName(simulatorFolder(args)));
  const QString cmd = args.value(0);
  const QStringList rest = args.mid(1);
  if (cmd == QLatin1String("estado")) return showState();
  if (cmd == QLatin1String("falha")) return fault(rest);
  if (cmd == QLatin1String("relogio")) {
    bool ok = false;
    const int s = rest.value(0).toInt(&ok);
    if (!ok) throw cli::UsageError("relogio: informe os segundos (inteiro)");
    ecfsim::setClockOffset(s);
    return showState();
  }
  if (cmd == QLatin1String("venda")) return sale(rest);
  if (cmd == QLatin1String("relatorio")) return report(rest);
  if (cmd == QLatin1String("bobina")) return tape();
  // The files the printer writes into "the program folder" go to its folder.
  platform::setProgramFolderForTesting(ecfsim::directory());
  if (cmd == QLatin1String("cupom")) return coupon(rest);
  if (cmd == QLatin1String("cancela-cupom")) return cancelCoupon();
  if (cmd == QLatin1String("leitura-x")) return readingX();
  if (cmd == QLatin1String("reducao-z")) return reductionZ();
  if (cmd == QLatin1String("memoria-fiscal")) return fiscalMemory(rest);
  if (cmd == QLatin1String("mfd")) return mfd(rest);
  if (cmd == QLatin1String("verificar-ead")) return verifyEad(rest);
  throw cli::UsageError(cmd.isEmpty() ? std::string("informe o comando") : "comando desconhecido: " + cmd.toStdString());
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return cli::Run(kTool, argc, argv, run,
                  [](const std::exception& e) { return platform::errorText(e).toStdString(); });
}
