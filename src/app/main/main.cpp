// Program entry: the main window for the sale just registered on the fiscal
// printer. With --caixa-automatico DIR it runs without anybody at the screen:
// on Qt's offscreen platform, driven like a cashier, every dialog answered
// with its default button and printed, a PNG of every step in DIR.
#include <QApplication>
#include <QFont>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/demo_caixa.h"
#include "app/demo_cancelamento.h"
#include "app/fpPrincpal.h"
#include "app/printing_dialogs.h"
#include "cancel/fpCancelaVenda.h"
#include "controls/fontes.h"
#include "controls/qt_dialogs.h"
#include "controls/traducao_qt.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "relatorio/linha_comando.h"
#include "verificacao/verificacao.h"

namespace {

void uso() {
  std::fprintf(stderr,
               "uso: fpopular [--caixa-automatico PASTA [--crm NUMERO] [--uf SIGLA] [--cancelar]] | --verificar\n"
               "       fpopular --relatorio DE ATE [--csv ARQUIVO] [--pdf ARQUIVO]\n"
               "  --relatorio DE ATE        autorizações do período (dd/mm/aaaa) e o que não confere,\n"
               "                            sem abrir a janela; saída 1 quando algo não pôde ser lido\n"
               "  --verificar               confere a instalação sem abrir a janela (uma linha por\n"
               "                            item; saída 0 só quando tudo está certo)\n"
               "  --caixa-automatico PASTA  conduz a venda sem operador (plataforma offscreen),\n"
               "                            grava uma imagem da janela por passo em PASTA\n"
               "  --cancelar                depois da venda confirmada, cancela-a pela janela de\n"
               "                            cancelamento e imprime a resposta\n");
}

// The cancellation of the sale the demo just confirmed, in a window of its
// own as btn4 opens it.
int CancelaVendaDemo(TForm1& form, const DemoCaixa& caixa, const QString& pasta) {
  if (form.codaut.isEmpty()) {
    std::fprintf(stdout, "cancelamento: FALHOU - a venda não foi autorizada, nada a cancelar\n");
    return 1;
  }
  TfrmCancelaVendaFP janela(nullptr, form.ibqSolicitacao.get());
  janela.show();
  DemoCancelamento demo(janela, form.vgbcupom, platform::now().date(), pasta, caixa.capturas());
  return demo.executa();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--verificar") == 0) {
    QCoreApplication app(argc, argv);
    return verificacao::executa();
  }
  if (argc >= 2 && std::strcmp(argv[1], "--relatorio") == 0) {
    // The PDF is drawn with the window system's fonts, not shown.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    controls::CarregaTahoma(nullptr);
    QStringList args;
    for (int i = 2; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    return relatorio::LinhaDeComando(args);
  }
  bool automatico = false;
  bool cancelar = false;
  RoteiroCaixa roteiro;
  for (int i = 1; i < argc; ++i) {
    auto valor = [&](const char* nome) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "fpopular: falta o valor de %s\n", nome);
        uso();
        std::exit(2);
      }
      return argv[++i];
    };
    if (std::strcmp(argv[i], "--caixa-automatico") == 0) {
      automatico = true;
      roteiro.pastaCapturas = QString::fromLocal8Bit(valor("--caixa-automatico"));
    } else if (std::strcmp(argv[i], "--crm") == 0) {
      roteiro.crm = QString::fromLocal8Bit(valor("--crm"));
    } else if (std::strcmp(argv[i], "--uf") == 0) {
      roteiro.uf = QString::fromLocal8Bit(valor("--uf"));
    } else if (std::strcmp(argv[i], "--cancelar") == 0) {
      cancelar = true;
    } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      uso();
      return 0;
    } else if (std::strncmp(argv[i], "-platform", 9) != 0) {
      std::fprintf(stderr, "fpopular: opção desconhecida: %s\n", argv[i]);
      uso();
      return 2;
    } else {
      ++i;  // Qt's own -platform NAME
    }
  }
  if (automatico && std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);

  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("fpopular"));
  QString semTahoma;
  if (!controls::CarregaTahoma(&semTahoma)) std::fprintf(stderr, "fpopular: %s\n", semTahoma.toUtf8().constData());
  QString semTraducao;
  if (!controls::CarregaTraducaoQt(&semTraducao))
    std::fprintf(stderr, "fpopular: %s\n", semTraducao.toUtf8().constData());
  QApplication::setFont(QFont(QStringLiteral("Tahoma"), 8));
  // The confirmation closes the main window; the cancellation runs after it.
  if (cancelar) app.setQuitOnLastWindowClosed(false);

  std::unique_ptr<platform::Dialogs> dialogos;
  PrintingDialogs* transcricao = nullptr;
  if (automatico) {
    auto impressos = std::make_unique<PrintingDialogs>(stdout);
    transcricao = impressos.get();
    dialogos = std::move(impressos);
  } else {
    dialogos = std::make_unique<QtDialogs>();
  }
  platform::installDialogs(dialogos.get());

  int resultado = 0;
  {
    TForm1 form;
    // Created at start and left hidden; the window the user sees is a new one
    // each time (btn4).
    TfrmCancelaVendaFP cancelamento(&form);
    form.show();
    if (automatico) {
      DemoCaixa caixa(form, roteiro, transcricao);
      QTimer::singleShot(0, &form, [&] {
        resultado = caixa.executa();
        if (cancelar && resultado == 0) resultado = CancelaVendaDemo(form, caixa, roteiro.pastaCapturas);
        if (form.isVisible()) form.close();
        QApplication::exit(resultado);
      });
      resultado = app.exec();
    } else {
      resultado = app.exec();
    }
  }
  platform::installDialogs(nullptr);
  return resultado;
}
