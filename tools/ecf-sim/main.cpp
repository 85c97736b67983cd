// ecf-sim: shows and changes the simulated fiscal printer's state, injects
// faults, registers a sale as the shop's sales system does, and prints a
// management report through the printer component.
#include "platform/dialogs.h"
#include "printer/eBematech3.h"
#include "printer/eECF.h"
#include "printer/ecf_library.h"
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

// Shared by every command: command results go to stdout, while the printer component's messages go
// to stderr through ConsoleDialogs.
QTextStream out(stdout);
QTextStream err(stderr);

// Name and usage text handed to cli::Run, which shows it for --help.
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
    "  --dir PASTA                    pasta da impressora simulada (ecf-simulador.ini, bobina.txt);\n"
    "                                 precisa existir. Sem ela: $QX_ECF_SIM_DIR, senão a pasta do\n"
    "                                 programa fpopular instalado junto (/usr/lib/fpopular)\n"
    "  --help                         mostra este texto\n"
    "Saída: 0 feito, 1 falha, 2 uso incorreto.\n"};

// Messages of the printer component, on the terminal.
class ConsoleDialogs : public platform::Dialogs {
 public:
  // Every dialog becomes one stderr line, so stdout carries only the command's own result.
  void message(const QString& t) override { show(t); }
  platform::DialogResult messageBox(const QString& t, const QString& c, platform::DialogIcon,
                                    platform::DialogButtons b) override {
    show(QStringLiteral("[%1] %2").arg(c, t));
    // No question is asked: the answer is whatever platform::defaultResult gives for those
    // buttons, so the component never waits for input.
    return platform::defaultResult(b);
  }
  platform::DialogResult messageDlg(const QString& t, platform::DialogIcon,
                                    platform::DialogButtons b) override {
    show(t);
    return platform::defaultResult(b);
  }
  void errorBox(const QString& t) override { show(t); }
  void threeLines(const QString& a, const QString& b, const QString& c) override {
    show(QStringList{a, b, c}.join(QStringLiteral(" / ")));
  }
  void notice(const QString& a, const QString& b, const QString& c, const QString& d) override {
    show(QStringList{a, b, c, d}.join(QStringLiteral(" / ")));
  }
  // Beeps are dropped.
  void beep() override {}

 private:
  static void show(const QString& t) { err << "impressora: " << t << Qt::endl; }
};

// Turns the paper state back into the word the falha papel command accepts.
QString paperName(ecfsim::Paper p) {
  return p == ecfsim::Paper::Low ? QStringLiteral("pouco")
         : p == ecfsim::Paper::Out ? QStringLiteral("fim") : QStringLiteral("normal");
}

// Prints one snapshot of counters, open document, clock offset, last status and faults; amounts
// are cents shown with a comma, e.g. 5400 becomes "54,00". The subtotal appears only while a
// fiscal coupon is open, and each injected return code is listed as FUNCAO=CODIGO. Always returns
// 0.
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
  // Starts from the current faults so each command changes one aspect and keeps the others; limpa
  // resets them all to the defaults.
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
    // Both the function name, checked against printer::ecfFunctionNames, and an integer code are
    // required; a second code for the same function replaces the first.
    const int code = a.value(2).toInt(&ok);
    if (!printer::ecfFunctionNames().contains(a.value(1)) || !ok)
      throw cli::UsageError("retorno: informe uma função da biblioteca e um código inteiro");
    f.returnCodes.insert(a.value(1), code);
  } else if (what == QLatin1String("cupom-aberto")) {
    // Acts on the printer directly instead of through the fault set, so setFaults is skipped.
    ecfsim::leaveCouponOpen();
    return showState();
  } else {
    throw cli::UsageError("falha desconhecida: " + what.toStdString());
  }
  // The whole fault set is written back, then shown.
  ecfsim::setFaults(f);
  return showState();
}

// Each argument must split on ':' into exactly four parts, so a description containing ':' is
// refused; the fields stay text.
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
  // With no items a single default item is sold.
  if (items.isEmpty())
    items << ecfsim::SaleItem{QStringLiteral("7896004703398"), QStringLiteral("LOSARTANA POTASSICA 50MG"),
                              QStringLiteral("FF"), QStringLiteral("1"), QStringLiteral("9,90")};
  const int coo = ecfsim::registerSale(items);
  // The COO is zero-padded to six digits, e.g. 42 prints as 000042.
  out << "cupom fiscal registrado: COO " << QStringLiteral("%1").arg(coo, 6, 10, QLatin1Char('0'))
      << Qt::endl;
  return 0;
}

// Installs the console dialogs and the simulator library before creating the printer object,
// prints each line as a management report, then closes it; exit 1 if any step reported failure.
int report(const QStringList& lines) {
  ConsoleDialogs console;
  platform::installDialogs(&console);
  printer::installEcfLibrary(&printer::simulatorLibrary());
  TePrinter ecf;
  ecf.setImpressora(TECFModelo::Bematec3);
  ecf.setImpressoraMFD(true);
  bool ok = true;
  // The call comes before && ok so a failed line does not stop the later lines from being printed.
  for (const QString& l : lines) ok = ecf.RelatorioGerencial(l) && ok;
  ok = ecf.Fecha_RelatorioGerencial() && ok;
  out << "relatório gerencial " << (ok ? "impresso" : "com falhas") << ": COO " << ecf.Numero_Cupom()
      << Qt::endl;
  // The dialogs are uninstalled before console goes out of scope.
  platform::installDialogs(nullptr);
  return ok ? 0 : 1;
}

// A tape file that cannot be opened, for instance before anything was printed, is reported as
// empty with exit 0.
int tape() {
  QFile f(ecfsim::tapePath());
  if (!f.open(QIODevice::ReadOnly)) {
    out << "bobina vazia (" << ecfsim::tapePath() << ")" << Qt::endl;
    return 0;
  }
  out << QString::fromUtf8(f.readAll());
  // Flushed here because the tape text is written without Qt::endl.
  out.flush();
  return 0;
}

// Where the state lives: --dir, else $QX_ECF_SIM_DIR, else the folder of the
// fpopular program this tool is installed beside (where the program's own
// simulated printer looks). Never a folder that does not exist.
QString simulatorFolder(QStringList& args) {
  QString folder;
  // --dir is recognised only as the first argument and is removed from args, so the caller then
  // finds the command first.
  if (args.value(0) == QLatin1String("--dir")) {
    if (args.size() < 2) throw cli::UsageError("--dir precisa de uma pasta");
    folder = args[1];
    args = args.mid(2);
    if (!QFileInfo(folder).isDir())
      throw platform::Error(QStringLiteral("pasta %1: não existe (crie-a antes)").arg(folder));
    // A --dir folder is returned absolute, while the environment value below is returned as given.
    return QDir(folder).absolutePath();
  }
  folder = QString::fromLocal8Bit(qgetenv("QX_ECF_SIM_DIR"));
  if (!folder.isEmpty()) {
    if (!QFileInfo(folder).isDir())
      throw platform::Error(QStringLiteral("pasta %1 (QX_ECF_SIM_DIR): não existe").arg(folder));
    return folder;
  }
  // The last fallback is accepted only when an fpopular program sits in the tool's own folder.
  if (!QFileInfo::exists(platform::programFolder() + QStringLiteral("/fpopular")))
    throw cli::UsageError("informe a pasta da impressora simulada com --dir PASTA ou QX_ECF_SIM_DIR");
  return platform::programFolder();
}

int run() {
  QStringList args = QCoreApplication::arguments().mid(1);
  // The chosen folder is put into QX_ECF_SIM_DIR before any simulator call in this process.
  qputenv("QX_ECF_SIM_DIR", QFile::encodeName(simulatorFolder(args)));
  const QString cmd = args.value(0);
  const QStringList rest = args.mid(1);
  if (cmd == QLatin1String("estado")) return showState();
  if (cmd == QLatin1String("falha")) return fault(rest);
  if (cmd == QLatin1String("relogio")) {
    bool ok = false;
    // Any integer is accepted, a negative one meaning the printer clock runs behind.
    const int s = rest.value(0).toInt(&ok);
    if (!ok) throw cli::UsageError("relogio: informe os segundos (inteiro)");
    ecfsim::setClockOffset(s);
    return showState();
  }
  if (cmd == QLatin1String("venda")) return sale(rest);
  if (cmd == QLatin1String("relatorio")) return report(rest);
  if (cmd == QLatin1String("bobina")) return tape();
  // No command and an unknown command are both usage errors, with different messages.
  throw cli::UsageError(cmd.isEmpty() ? std::string("informe o comando") : "comando desconhecido: " + cmd.toStdString());
}

}  // namespace

int main(int argc, char** argv) {
  // The QCoreApplication must exist before run, which reads its argument list.
  QCoreApplication app(argc, argv);
  return cli::Run(kTool, argc, argv, run,
                  [](const std::exception& e) { return platform::errorText(e).toStdString(); });
}
