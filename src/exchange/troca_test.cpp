/*
 * Drives whole exchanges against a temporary directory named by QX_DRIVE_C, into which the
 * exchange's C:\FPopular files resolve, as local() assumes. Each test queues its actions on the
 * wait dialog with enquantoEspera before calling runExchange, so they run inside the dialog's
 * modal loop, and plays the dialog's timer ticks itself through tique. A recording pause notes
 * each pause and whether the request already existed, a dialog recorder captures and answers
 * message boxes, and a fake clock drives the stability and long-writing rules. TearDown checks
 * that no run left frmAguardeFP set.
 */
#include "exchange/aguarde_fp.h"
#include "qt_print.h"
#include "exchange/registros.h"
#include "exchange/troca.h"

#include "controls/eBotoes.h"

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/error.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "other_process.h"

namespace exchange {
namespace {

using platform::DialogResult;

// Remembers, at the pause, whether the request had been written already.
class PausaQueOlha : public platform::Pause {
 public:
  // Called in place of the real pause. Checking FP_ENV.TXT here lets a test prove that the pause
  // comes before the request is written.
  void sleep(int ms) override {
    pausas.append(ms);
    envioExistiaNaPausa = platform::files::exists(kArquivoEnvio);
  }
  QList<int> pausas;
  bool envioExistiaNaPausa = false;
};

// One tick of the wait dialog's timer, through its own timeout signal, so the
// tests need not wait the second between ticks.
void tique(TfrmAguardeFP& d) {
  // Fails when the timer has stopped, so a tick is never played on a wait that has already ended.
  ASSERT_TRUE(d.Checagem->isActive());
  // With the default connection in the same thread, the connected slot runs at once, before this
  // returns.
  ASSERT_TRUE(QMetaObject::invokeMethod(d.Checagem, "timeout"));
}

class Troca : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(drive_.isValid());
    qputenv("QX_DRIVE_C", drive_.path().toUtf8());
    ASSERT_TRUE(QDir(drive_.path()).mkpath(QStringLiteral("FPopular")));
  }
  void TearDown() override {
    qunsetenv("QX_DRIVE_C");
    // A non-null global here means a run left the dialog pointer set past its end.
    EXPECT_EQ(frmAguardeFP, nullptr);
  }

  QString local(const char* nome) const { return drive_.path() + QStringLiteral("/FPopular/") + nome; }
  void escreve(const char* nome, const QByteArray& conteudo) const {
    QFile f(local(nome));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(conteudo);
  }
  QByteArray le(const char* nome) const {
    QFile f(local(nome));
    // A marker text instead of an empty array tells a missing file from an empty one in
    // assertions.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<ausente>");
  }
  void respondeAgora(const QByteArray& conteudo = "0100SPre-autorizado\r\n0200SM\r\n") const {
    escreve("FP_REQ.TXT", conteudo);
  }

  // Acts on the wait dialog from inside its modal loop; the dialog must be
  // closed when `acao` returns.
  void enquantoEspera(std::function<void(TfrmAguardeFP&)> acao) {
    // A zero-time single shot fires only when an event loop turns, and the first such turn is
    // inside the dialog's exec, so acao runs with the dialog up. If acao leaves it open, the test
    // fails and the dialog is rejected so that runExchange returns instead of hanging.
    QTimer::singleShot(0, [this, acao] {
      TfrmAguardeFP* d = frmAguardeFP;
      if (d == nullptr) {
        ADD_FAILURE() << "no wait dialog";
        return;
      }
      // Recorded so a test can prove the dialog was actually shown, not only created.
      vistoAberto_ = d->isVisible();
      acao(*d);
      if (d->isVisible()) {
        ADD_FAILURE() << "the wait dialog is still open";
        d->reject();
      }
    });
  }

  ResultadoTroca pre(const QString& cpf = QStringLiteral("11122233344")) {
    return runExchange(TipoTroca::PreAutorizacao, requisicao_, nullptr, cpf);
  }

  QTemporaryDir drive_;
  platform::ScopedDialogs dialogos_;
  PausaQueOlha pausa_;
  platform::ScopedPause usaPausa_{&pausa_};
  bool vistoAberto_ = false;
  const QStringList requisicao_{QStringLiteral("01farm"), QStringLiteral("02senha"),
                                QStringLiteral("03000042"), QStringLiteral("04789"),
                                QStringLiteral("04123")};
};

TEST_F(Troca, NoOldFilesPauseThenWholeRequestThenTheWaitUntilTheAnswer) {
  QString legenda;
  int intervalo = 0;
  bool ativo = false;
  enquantoEspera([&](TfrmAguardeFP& d) {
    legenda = d.Label3->text();
    intervalo = d.Checagem->interval();
    ativo = d.Checagem->isActive();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Aguarde..."));
    EXPECT_EQ(d.eBitBtn1->Caption(), QStringLiteral("Cancelar"));
    EXPECT_EQ(d.eBitBtn1->Hint(), QStringLiteral("Cancela"));
    EXPECT_EQ(d.eBitBtn1->KindPersonalizado(), TKindPersonalizado::eCustom);
    EXPECT_FALSE(d.eBitBtn1->focusPolicy() & Qt::TabFocus) << "no tab stop";
    // No answer file yet, so the look reports Ausente and the dialog stays.
    tique(d);  // a tick before the answer changes nothing
    EXPECT_TRUE(d.isVisible());
    respondeAgora();
    tique(d);
  });
  const ResultadoTroca r = pre();
  EXPECT_TRUE(vistoAberto_);
  EXPECT_TRUE(dialogos_.recorder.shown().isEmpty()) << dialogos_.recorder.texts().join(u'|').toStdString();
  EXPECT_EQ(pausa_.pausas, QList<int>{1000});
  // Together with the single 1000 ms pause, this shows the pause ran before the request write.
  EXPECT_FALSE(pausa_.envioExistiaNaPausa);
  // Every line, the last one included, is written with CR LF.
  EXPECT_EQ(le("FP_ENV.TXT"), QByteArray("01farm\r\n02senha\r\n03000042\r\n04789\r\n04123\r\n"));
  EXPECT_EQ(legenda, QStringLiteral("Pré-Autorização"));
  EXPECT_EQ(intervalo, 1000);
  EXPECT_TRUE(ativo);
  EXPECT_FALSE(r.recusada);
  EXPECT_EQ(r.retorno, 1);
  EXPECT_EQ(r.requisicao, requisicao_);
  EXPECT_EQ(r.linhas(), (QStringList{QStringLiteral("0100SPre-autorizado"), QStringLiteral("0200SM")}));
}

TEST_F(Troca, OldFilesAreRemovedSilentlyBeforeTheNewRequest) {
  escreve("FP_REQ.TXT", "0100Sresposta velha\r\n");
  escreve("FP_ENV.TXT", "01velho\r\n");
  bool respostaVelhaExistia = true;
  enquantoEspera([&](TfrmAguardeFP& d) {
    // Checked inside the wait, which proves the old answer was gone before the dialog came up.
    respostaVelhaExistia = QFile::exists(local("FP_REQ.TXT"));
    respondeAgora("0100Snova\r\n");
    tique(d);
  });
  const ResultadoTroca r = pre();
  EXPECT_FALSE(respostaVelhaExistia);
  EXPECT_TRUE(dialogos_.recorder.shown().isEmpty());
  EXPECT_EQ(r.linhas(), QStringList{QStringLiteral("0100Snova")});
}

TEST_F(Troca, CpfOfOtherThanElevenCharactersIsRefusedAfterTheRemoval) {
  // Ten characters, fourteen with punctuation, and none at all are each refused, and the old
  // answer written just before each run is still deleted first.
  for (const char* cpf : {"1112223334", "111.222.333-44", ""}) {
    dialogos_.recorder.clear();
    escreve("FP_REQ.TXT", "velha\r\n");
    const ResultadoTroca r = pre(QString::fromUtf8(cpf));
    EXPECT_TRUE(r.recusada) << cpf;
    EXPECT_EQ(dialogos_.recorder.texts(), QStringList{QStringLiteral("CPF inválido.")}) << cpf;
    EXPECT_FALSE(QFile::exists(local("FP_ENV.TXT"))) << cpf;
    EXPECT_FALSE(QFile::exists(local("FP_REQ.TXT"))) << "removed files stay removed";
  }
  // No refusal ever reaches the pause.
  EXPECT_TRUE(pausa_.pausas.isEmpty());
  // Any eleven characters pass: the length is the whole test.
  EXPECT_FALSE(ChecaIncons(QStringLiteral("abc.def-ghi")));
}

TEST_F(Troca, OldFileHeldByTheAuthorizerStopsThePreAuthorizationAndTheCancellation) {
  struct Caso {
    TipoTroca tipo;
    const char* preso;
  };
  const Caso casos[] = {{TipoTroca::PreAutorizacao, "FP_REQ.TXT"},
                        {TipoTroca::PreAutorizacao, "FP_ENV.TXT"},
                        {TipoTroca::Cancelamento, "FP_REQ.TXT"},
                        {TipoTroca::Cancelamento, "FP_ENV.TXT"}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.preso) + " " + LegendaTroca(c.tipo).toStdString());
    // Both a shared-lock hold and a bare open by another process must make the removal fail and
    // the exchange refuse.
    for (bool comTrava : {true, false}) {
      SCOPED_TRACE(comTrava ? "locked" : "only open, as under Wine");
      dialogos_.recorder.clear();
      // Cleared each round, so only the file under test can block the removal.
      QFile::remove(local("FP_ENV.TXT"));
      escreve(c.preso, "0102Rvelha\r\n");
      ResultadoTroca r;
      {
        std::unique_ptr<platform::files::FileHold> trava;
        std::unique_ptr<testsupport::OtherProcess> aberto;
        if (comTrava)
          trava = std::make_unique<platform::files::FileHold>(
              QStringLiteral("C:\\FPopular\\") + QString::fromUtf8(c.preso),
              platform::files::FileHold::Mode::Shared);
        else
          aberto = std::make_unique<testsupport::OtherProcess>(local(c.preso), O_WRONLY);
        r = runExchange(c.tipo, requisicao_, nullptr, QStringLiteral("11122233344"));
      }
      EXPECT_TRUE(r.recusada);
      EXPECT_EQ(dialogos_.recorder.texts(), QStringList{kMsgFalhaExclusao});
      EXPECT_EQ(le(c.preso), QByteArray("0102Rvelha\r\n")) << "nothing deleted from under it";
    }
    QFile::remove(local(c.preso));
  }
}

TEST_F(Troca, ConfirmationWaitsForAHeldOldAnswerToGoAndNeverTakesIt) {
  escreve("FP_REQ.TXT", "0102Rvelha\r\n");
  // Held open for reading by another process: le's removal fails, the state is Antiga, and the
  // dialog keeps waiting across three ticks.
  auto aberto = std::make_unique<testsupport::OtherProcess>(local("FP_REQ.TXT"), O_RDONLY);
  bool velhaFicou = false;
  bool velhaSaiu = false;
  enquantoEspera([&](TfrmAguardeFP& d) {
    for (int i = 0; i < 3; ++i) tique(d);
    velhaFicou = d.isVisible() && d.Retorno == 0 && QFile::exists(local("FP_REQ.TXT"));
    // Releasing the holder lets the next tick delete the old answer and report Ausente; only then
    // is the new answer written.
    aberto.reset();
    tique(d);
    velhaSaiu = d.isVisible() && !QFile::exists(local("FP_REQ.TXT"));
    respondeAgora("0100Snova\r\n");
    tique(d);
  });
  const ResultadoTroca r = runExchange(TipoTroca::Confirmacao, requisicao_, nullptr);
  EXPECT_TRUE(velhaFicou);
  EXPECT_TRUE(velhaSaiu);
  EXPECT_TRUE(dialogos_.recorder.shown().isEmpty());
  EXPECT_EQ(r.retorno, 1);
  EXPECT_EQ(r.linhas(), QStringList{QStringLiteral("0100Snova")});
}

// Which answer is old is settled by what was there before the request and by
// the request's time, never by when the wait began: on a loaded machine a
// quick authorizer answers before the wait dialog is up, and that answer,
// taken for an old one and deleted, left the counter waiting for good.
TEST_F(Troca, AnswerIsOldOnlyWhenThereBeforeTheRequestOrTimedBeforeIt) {
  // A fixed request time whose fraction is half a second, so offsets of -1 or 5000000 nanoseconds
  // stay within the same second and keep tv_nsec in range.
  const timespec envio{1796000000, 500000000};
  struct Caso {
    const char* nome;
    bool antesDoEnvio;    // the answer was there before the request was written
    long nanosAposEnvio;  // the answer's time, from the request's
    bool nova;
  };
  // The second case has equal times and is not earlier, so it is new. The third is one nanosecond
  // earlier, so it is old. The fourth equals the stamp taken before the request, so its later time
  // does not matter.
  const Caso casos[] = {
      {"answered before the wait began", false, 5000000, true},
      {"answered within the request's clock tick", false, 0, true},
      {"timed before the request", false, -1, false},
      {"there before the request, though timed after it", true, 5000000, false},
  };
  auto poeHora = [this](const char* nome, timespec t) {
    // Access and modification times are both set; only the modification time enters the stamp.
    const timespec tempos[2] = {t, t};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(local(nome)).constData(), tempos, 0), 0);
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    QFile::remove(local("FP_REQ.TXT"));
    const timespec resposta{envio.tv_sec, envio.tv_nsec + c.nanosAposEnvio};
    if (c.antesDoEnvio) {
      respondeAgora("0100Sresposta\r\n");
      poeHora("FP_REQ.TXT", resposta);
    }
    // Mirrors runExchange's order without the dialog: stamp the answer present, write the request,
    // set its time, stamp the request, then take one look.
    EsperaRetorno espera = EsperaRetorno::antesDoEnvio();
    platform::files::writeTextFile(kArquivoEnvio, requisicao_);
    poeHora("FP_ENV.TXT", envio);
    if (!c.antesDoEnvio) {
      respondeAgora("0100Sresposta\r\n");
      poeHora("FP_REQ.TXT", resposta);
    }
    // In the new cases the answer appears before this call. What decides is the answer's time
    // against the request's, not the order of these calls.
    espera.registraEnvio();
    const LeituraRetorno l = espera.le();
    if (c.nova) {
      EXPECT_EQ(l.estado, LeituraRetorno::Estado::Lida);
      EXPECT_EQ(l.linhas, QStringList{QStringLiteral("0100Sresposta")});
    } else {
      // An old answer nobody holds is deleted at once, so this single look reports Ausente, not
      // Antiga.
      EXPECT_EQ(l.estado, LeituraRetorno::Estado::Ausente);
      EXPECT_FALSE(QFile::exists(local("FP_REQ.TXT"))) << "an old answer is removed once free";
    }
  }
}

TEST_F(Troca, CancelarThenNoKeepsWaitingAndTheAnswerStillEndsIt) {
  dialogos_.recorder.queueAnswer(DialogResult::No);
  bool abertoDepoisDoNao = false;
  enquantoEspera([&](TfrmAguardeFP& d) {
    // The queued No answers the confirmation question, and the wait goes on.
    d.eBitBtn1->click();
    // Escape and Enter do not close it either.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&d, &esc);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&d, &enter);
    // A Retorno of 0 with the timer still active means neither the No nor either key ended the
    // wait.
    abertoDepoisDoNao = d.isVisible() && d.Checagem->isActive() && d.Retorno == 0;
    respondeAgora();
    tique(d);
  });
  const ResultadoTroca r = pre();
  EXPECT_TRUE(abertoDepoisDoNao);
  ASSERT_EQ(dialogos_.recorder.shown().size(), 1);
  const platform::ShownDialog& q = dialogos_.recorder.shown()[0];
  EXPECT_EQ(q.kind, platform::DialogKind::MessageBox);
  EXPECT_EQ(q.text, QStringLiteral("Deseja realmente cancelar a transmissão/recebimento?"));
  EXPECT_EQ(q.caption, QStringLiteral("QX Farmácia Popular"));
  EXPECT_EQ(q.icon, platform::DialogIcon::Information);
  EXPECT_EQ(q.buttons, platform::DialogButtons::YesNo);
  // The answer written after the No still ends the wait normally.
  EXPECT_EQ(r.retorno, 1);
  EXPECT_EQ(r.linhas().size(), 2);
}

TEST_F(Troca, CancelarThenYesGivesTwoAndTheCallersMessage) {
  dialogos_.recorder.queueAnswer(DialogResult::Yes);
  enquantoEspera([](TfrmAguardeFP& d) { d.eBitBtn1->click(); });
  const ResultadoTroca r = pre();
  EXPECT_EQ(r.retorno, 2);
  // Index 0 is the confirmation question; index 1 is the message runExchange shows after the
  // dialog closes.
  EXPECT_EQ(dialogos_.recorder.texts().value(1),
            QStringLiteral("Requisição cancelada, não encontrado o arquivo de retorno."));
  // With Retorno 2, runExchange clears the lines.
  EXPECT_TRUE(r.resposta.isEmpty());
}

TEST_F(Troca, CloseBoxGivesZeroAndEachKindsMessage) {
  struct Caso {
    TipoTroca tipo;
    const char* legenda;
    const char* mensagem;
  };
  const Caso casos[] = {
      {TipoTroca::PreAutorizacao, "Pré-Autorização",
       "Requisição cancelada, não encontrado o arquivo de retorno."},
      {TipoTroca::Confirmacao, "Confirmação",
       "Confirmação cancelada, não encontrado o arquivo de retorno."},
      {TipoTroca::Cancelamento, "Cancelamento", "Cancelamento não efetuado."}};
  for (const Caso& c : casos) {
    dialogos_.recorder.clear();
    QString legenda;
    enquantoEspera([&](TfrmAguardeFP& d) {
      legenda = d.Label3->text();
      // Closing the window, rather than pressing a button, leaves Retorno at 0.
      d.close();
    });
    const ResultadoTroca r = runExchange(c.tipo, requisicao_, nullptr, QStringLiteral("11122233344"));
    EXPECT_EQ(r.retorno, 0) << c.legenda;
    EXPECT_EQ(legenda, QString::fromUtf8(c.legenda));
    EXPECT_EQ(dialogos_.recorder.texts(), QStringList{QString::fromUtf8(c.mensagem)});
  }
}

TEST_F(Troca, AnswerArrivingWhileTheQuestionIsOpen) {
  struct Caso {
    DialogResult resposta;
    int retorno;
  };
  for (const Caso& c : {Caso{DialogResult::Yes, 2}, Caso{DialogResult::No, 1}}) {
    dialogos_.recorder.clear();
    dialogos_.recorder.queueAnswer(c.resposta);
    int retornoComAPerguntaAberta = -1;
    // Runs while the question is shown, before its answer comes back. The tick then reads the
    // answer and sets Retorno to 1 underneath the open question.
    dialogos_.recorder.onShown = [&](const platform::ShownDialog& mostrado) {
      if (mostrado.text != kPerguntaCancelar) return;
      respondeAgora();
      tique(*frmAguardeFP);
      retornoComAPerguntaAberta = frmAguardeFP->Retorno;
    };
    enquantoEspera([](TfrmAguardeFP& d) { d.eBitBtn1->click(); });
    const ResultadoTroca r = pre();
    dialogos_.recorder.onShown = nullptr;
    EXPECT_EQ(retornoComAPerguntaAberta, 1);
    // A Yes after the answer still turns the exchange into a cancellation with Retorno 2, and the
    // lines are discarded; a No keeps Retorno 1.
    EXPECT_EQ(r.retorno, c.retorno);
    if (c.retorno == 1) {
      EXPECT_EQ(r.linhas().size(), 2);
      EXPECT_EQ(dialogos_.recorder.texts(), QStringList{kPerguntaCancelar});
    } else {
      EXPECT_TRUE(r.resposta.isEmpty()) << "the answer is left unread";
      EXPECT_EQ(dialogos_.recorder.texts().value(1), MensagemSemRetorno(TipoTroca::PreAutorizacao));
    }
  }
}

TEST_F(Troca, AnswerStillHeldByTheAuthorizerIsWaitedForUntilItCanBeRead) {
  enquantoEspera([&](TfrmAguardeFP& d) {
    respondeAgora();
    {
      // The exclusive hold keeps every look at EmUso, so the ticks only show the receiving status.
      platform::files::FileHold segura(kArquivoRetorno, platform::files::FileHold::Mode::Exclusive);
      for (int i = 0; i < 3; ++i) tique(d);
      EXPECT_TRUE(d.isVisible());
      EXPECT_EQ(d.Retorno, 0);
      EXPECT_EQ(d.lbStatus->text(), QStringLiteral("Recebendo retorno..."));
    }
    // Once the hold ends, this single tick reads the answer whole.
    tique(d);
  });
  const ResultadoTroca r = pre();
  EXPECT_EQ(r.retorno, 1);
  EXPECT_TRUE(r.erroLeitura.isEmpty());
  // The answer read after the hold ends has both lines and no read error.
  EXPECT_EQ(r.linhas().size(), 2);
}

// An authorizer under Wine shows no lock while it writes; the Wine server
// only keeps the file open.
TEST_F(Troca, AnswerOpenForWritingInAnotherProgramIsTakenOnlyOnceClosed) {
  // A fake clock, advanced by hand one second per tick, so simulated seconds pass without real
  // waiting.
  platform::FakeClock relogio(QDateTime(QDate(2026, 12, 1), QTime(10, 0)));
  platform::ScopedClock usaRelogio(&relogio);
  QString statusAberto;
  bool esperavaAberto = false;
  enquantoEspera([&](TfrmAguardeFP& d) {
    respondeAgora();
    {
      // While another process has the file open for writing, each look waits whatever the
      // contents; the first tick after it closes reads the file.
      testsupport::OtherProcess escritor(local("FP_REQ.TXT"), O_WRONLY | O_APPEND);
      for (int i = 0; i < 3; ++i) {
        relogio.advanceMs(1000);
        tique(d);
      }
      statusAberto = d.lbStatus->text();
      esperavaAberto = d.isVisible() && d.Retorno == 0;
    }
    tique(d);
  });
  const ResultadoTroca r = pre();
  EXPECT_TRUE(esperavaAberto);
  EXPECT_EQ(statusAberto, QStringLiteral("Recebendo retorno..."));
  EXPECT_EQ(r.retorno, 1);
  EXPECT_EQ(r.linhas().size(), 2);
}

TEST_F(Troca, AnswerNeverClosedIsSaidAfterThirtySecondsAndCancelarStillWorks) {
  platform::FakeClock relogio(QDateTime(QDate(2026, 12, 1), QTime(10, 0)));
  platform::ScopedClock usaRelogio(&relogio);
  dialogos_.recorder.queueAnswer(DialogResult::Yes);
  QStringList status;
  enquantoEspera([&](TfrmAguardeFP& d) {
    respondeAgora();
    testsupport::OtherProcess escritor(local("FP_REQ.TXT"), O_WRONLY | O_APPEND);
    // Thirty-one ticks a second apart. The status is recorded at the ticks of seconds 29 and 30,
    // where it must still say receiving and then switch to kMsgRetornoEmEscrita.
    for (int segundos = 0; segundos <= 30; ++segundos) {
      tique(d);
      if (segundos == 29 || segundos == 30) status << d.lbStatus->text();
      relogio.advanceMs(1000);
    }
    const QByteArray capturas = qgetenv("QX_SCREENSHOTS_DIR");
    d.layout()->activate();  // as the event loop would before painting
    // A screenshot is saved only when the environment names a directory; no assertion depends on
    // it.
    if (!capturas.isEmpty()) d.grab().save(QString::fromLocal8Bit(capturas) + QStringLiteral("/aguarde-escrita.png"));
    // Cancelar still opens the question while the answer stays open, and the queued Yes ends the
    // wait with Retorno 2.
    d.eBitBtn1->click();
  });
  const ResultadoTroca r = pre();
  EXPECT_EQ(status, (QStringList{QStringLiteral("Recebendo retorno..."), kMsgRetornoEmEscrita}));
  EXPECT_EQ(r.retorno, 2);
  EXPECT_TRUE(r.resposta.isEmpty());
  EXPECT_EQ(dialogos_.recorder.texts(),
            (QStringList{kPerguntaCancelar, MensagemSemRetorno(TipoTroca::PreAutorizacao)}));
}

TEST_F(Troca, AnswerReplacedBeforeItWasWholeIsReadOnlyInItsFinalForm) {
  enquantoEspera([&](TfrmAguardeFP& d) {
    // Cut off mid-line and held open for writing, so the first tick waits.
    respondeAgora("0100Sprimeira, cort");
    testsupport::OtherProcess escritor(local("FP_REQ.TXT"), O_WRONLY | O_APPEND);
    tique(d);
    escreve("FP_REQ.novo", "0100Sfinal\r\n0200SM\r\n");
    // The rename puts a new file in place while the writer still holds the replaced one, so the
    // next tick reads only the final content.
    ASSERT_EQ(::rename(QFile::encodeName(local("FP_REQ.novo")).constData(),
                       QFile::encodeName(local("FP_REQ.TXT")).constData()),
              0);
    tique(d);
  });
  const ResultadoTroca r = pre();
  EXPECT_EQ(r.retorno, 1);
  EXPECT_EQ(r.linhas(), (QStringList{QStringLiteral("0100Sfinal"), QStringLiteral("0200SM")}));
}

// Where openness cannot be told (a network file system, a file of another
// owner), only an answer ending in CR LF and unchanged for 3 s is taken.
TEST_F(Troca, WhereOpennessIsUnknownTheAnswerMustEndItsLineAndStayUnchanged) {
  platform::FakeClock relogio(QDateTime(QDate(2026, 12, 1), QTime(10, 0)));
  platform::ScopedClock usaRelogio(&relogio);
  int tiquesAteLer = 0;
  enquantoEspera([&](TfrmAguardeFP& d) {
    // Set from inside the wait because Espera lives in the dialog, so every look from then on
    // applies the stability rule.
    d.Espera.uso = [](const QString&) {
      platform::files::OtherUse u;
      u.open = platform::files::Openness::Unknown;
      return u;
    };
    respondeAgora("0100Sainda sem fim de linha");
    // Five ticks over five seconds: unchanged long enough, but without CR LF the answer is not
    // taken.
    for (int i = 0; i < 5; ++i, relogio.advanceMs(1000)) tique(d);
    ASSERT_TRUE(d.isVisible()) << "taken without its CR LF";
    QFile f(local("FP_REQ.TXT"));
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("\r\n");
    f.close();
    // Appending changes size and time, so the first tick restarts the stability clock. The read
    // comes on the fourth tick, when 3 s have passed since the change.
    while (d.isVisible() && tiquesAteLer < 10) {
      tique(d);
      ++tiquesAteLer;
      relogio.advanceMs(1000);
    }
  });
  const ResultadoTroca r = pre();
  EXPECT_EQ(tiquesAteLer, 4) << "seen changed, then 1, 2 and 3 s unchanged";
  // The appended CR LF ends the only line, so the answer comes back as one line.
  EXPECT_EQ(r.linhas(), QStringList{QStringLiteral("0100Sainda sem fim de linha")});
}

TEST_F(Troca, AnswerOverOneMebibyteIsReadOnlyThatFarAndIsInvalid) {
  enquantoEspera([&](TfrmAguardeFP& d) {
    // A 13-byte first line followed by 2 MiB of x with no line end.
    respondeAgora(QByteArray("0100Sgrande\r\n") + QByteArray(2 * 1024 * 1024, 'x'));
    tique(d);
  });
  const ResultadoTroca r = pre();
  EXPECT_EQ(r.retorno, 1);
  EXPECT_TRUE(r.erroLeitura.contains(QStringLiteral("1024 KiB")));
  EXPECT_THROW(r.linhas(), platform::Error);
  ASSERT_EQ(r.resposta.size(), 2);
  EXPECT_EQ(r.resposta.at(0), QStringLiteral("0100Sgrande"));
  // Reading stops at kTamanhoMaximoRetorno bytes: 1048576 minus the 13 bytes of the first line
  // leaves 1048563 x characters in the second line.
  EXPECT_EQ(r.resposta.at(1).size(), kTamanhoMaximoRetorno - 13);
}

TEST_F(Troca, RequestThatCannotBeWrittenIsAnErrorBeforeTheWait) {
  // Without the directory the request write fails, while the removal of files that are not there
  // still succeeds.
  ASSERT_TRUE(QDir(drive_.path() + QStringLiteral("/FPopular")).removeRecursively());
  EXPECT_THROW(pre(), platform::Error);
  // runExchange shows nothing itself; the error travels to the caller.
  EXPECT_TRUE(dialogos_.recorder.shown().isEmpty());
}

TEST_F(Troca, RequestBuiltAfterThePauseSoABadNumberWritesNothing) {
  PreAutorizacao milComprimidos;
  milComprimidos.solicitacao = QStringLiteral("42");
  milComprimidos.itens = {{QStringLiteral("7891862193718"), QStringLiteral("1000,00"),
                           QStringLiteral(" 1,00"), QStringLiteral(" 20,00")}};
  const std::function<QStringList()> montagens[] = {
      []() -> QStringList { throw platform::ConvertError(QStringLiteral("'x' inválido")); },
      [&milComprimidos] { return MontaRequisicao(milComprimidos); },  // too wide for its field
  };
  for (const auto& monta : montagens) {
    pausa_.pausas.clear();
    escreve("FP_REQ.TXT", "velha\r\n");
    escreve("FP_ENV.TXT", "01velho\r\n");
    // Should a request get written after all, end the wait it starts.
    QTimer vigia;
    vigia.setSingleShot(true);
    QObject::connect(&vigia, &QTimer::timeout, [] {
      ADD_FAILURE() << "the request was written and the wait began";
      if (frmAguardeFP != nullptr) frmAguardeFP->reject();
    });
    // Started before runExchange, it fires at the first event loop turn, and only a wait dialog's
    // exec would give one.
    vigia.start(0);
    EXPECT_THROW(runExchange(TipoTroca::PreAutorizacao, monta, nullptr, QStringLiteral("11122233344")),
                 platform::Error);
    // The pause happened, so the builder ran after the removal. Both old files are gone and no new
    // request exists.
    EXPECT_EQ(pausa_.pausas, QList<int>{1000});
    EXPECT_FALSE(QFile::exists(local("FP_REQ.TXT")));
    EXPECT_FALSE(QFile::exists(local("FP_ENV.TXT")));
    EXPECT_TRUE(dialogos_.recorder.shown().isEmpty()) << "the caller's error box says why";
  }
}

}  // namespace
}  // namespace exchange
