/*
 * Sends synthetic key presses and clicks to one window and reports each step on the output stream,
 * with a numbered PNG of the window. numero_ starts at capturasAntes and is incremented before
 * each file name is built, so a driver that starts from the previous one's capturas() continues
 * its numbering.
 */
#include "app/demo_robo.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

RoboDemo::RoboDemo(QWidget& janela, QString pastaCapturas, std::FILE* out, int capturasAntes)
    : janela_(janela), pastaCapturas_(std::move(pastaCapturas)), out_(out), numero_(capturasAntes) {}

void RoboDemo::tecla(int key, const QString& texto) {
  // A key goes to the focused widget when that widget belongs to this window; otherwise it goes to
  // the window itself.
  QWidget* alvo = QApplication::focusWidget();
  if (alvo == nullptr || alvo->window() != &janela_) alvo = &janela_;
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, texto);
  QApplication::sendEvent(alvo, &press);
  // Focus is read again after the press, because the handler may have moved it. The release goes
  // to the new focus inside the window, or to the window itself when it has been hidden.
  QWidget* depois = QApplication::focusWidget();
  if (depois == nullptr || !janela_.isAncestorOf(depois)) depois = &janela_;
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, texto);
  QApplication::sendEvent(janela_.isVisible() ? depois : &janela_, &release);
  QApplication::processEvents();
}

void RoboDemo::digita(const QString& texto) {
  // Digits become Qt::Key_0 to Key_9, so '7' sends Key_0 + 7. Other characters send their
  // upper-case code point, and the original character is passed as the event text.
  for (QChar c : texto) tecla(c.isDigit() ? Qt::Key_0 + c.digitValue() : c.toUpper().unicode(), QString(c));
}

void RoboDemo::clica(QWidget* alvo) {
  // Presses and releases at the widget's centre, given both in local and in global coordinates.
  const QPointF meio = QRectF(alvo->rect()).center();
  const QPointF global = alvo->mapToGlobal(meio);
  QMouseEvent press(QEvent::MouseButtonPress, meio, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(alvo, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, meio, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(alvo, &release);
  QApplication::processEvents();
}

void RoboDemo::captura(const char* nome) {
  // Two-digit, zero-padded numbers: with capturasAntes 0, the third capture named "crm" is
  // "03-crm.png".
  const QString arquivo =
      QDir(pastaCapturas_).filePath(QStringLiteral("%1-%2.png").arg(++numero_, 2, 10, QChar('0')).arg(nome));
  janela_.grab().save(arquivo);
  std::fprintf(out_, "captura: %s\n", QDir::toNativeSeparators(arquivo).toUtf8().constData());
}

bool RoboDemo::passo(const char* nome, bool ok, const QString& detalhe) {
  std::fprintf(out_, "passo %s: %s%s%s\n", nome, ok ? "ok" : "FALHOU", detalhe.isEmpty() ? "" : " - ",
               detalhe.toUtf8().constData());
  std::fflush(out_);
  captura(nome);
  return ok;
}
