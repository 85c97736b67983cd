/*
 * Tests QtDialogs by driving its real modal boxes. A zero-interval timer armed before each call
 * waits until a visible QMessageBox is the active modal widget. It then records the box's title,
 * text, icon, buttons and default, and clicks a named button or rejects the box. Each test
 * compares what was seen and what the call returned. Cases cover the plain and error boxes,
 * captions and Portuguese buttons, the answer when a box is closed without a button, and the
 * detailed error box's translated details button.
 */
#include "controls/qt_dialogs.h"
#include "controls/traducao_qt.h"

#include "scoped_application_name.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace {

using platform::DialogButtons;
using platform::DialogIcon;
using platform::DialogResult;

// What a standard box showed, read while it was open.
struct SeenBox {
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;  // in the order they were added
  QString defaultButton;
};

// Runs `act` on the message box once it is the active modal window.
void whenBoxShown(std::function<void(QMessageBox*)> act) {
  // Heap-allocated and deleted by itself after acting, since it must outlive this function and
  // fire from inside the box's exec loop.
  auto* timer = new QTimer;
  timer->setInterval(0);
  // Ticks that come before the box is visible just return. That is why the timer can be armed
  // before the call that opens the box.
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    act(box);
  });
  timer->start();
}

// Reads the box, then clicks the button whose text is `press`.
void readAndPress(SeenBox* seen, const QString& press) {
  whenBoxShown([seen, press](QMessageBox* box) {
    seen->title = box->windowTitle();
    seen->text = box->text();
    seen->icon = box->icon();
    for (QAbstractButton* b : box->buttons()) seen->buttons.append(b->text());
    // Everything is copied now because the box is a local of showBox, gone once exec returns.
    if (box->defaultButton() != nullptr) seen->defaultButton = box->defaultButton()->text();
    for (QAbstractButton* b : box->buttons()) {
      if (b->text() == press) {
        b->click();
        return;
      }
    }
    // With no matching button the test fails, and done(0) still closes the box so the dialog call
    // returns instead of waiting forever.
    ADD_FAILURE() << "no button " << press.toStdString();
    box->done(0);
  });
}

using qxtest::ScopedApplicationName;

TEST(QtDialogs, PlainMessageAndErrorBoxCarryTheApplicationTitleWithOneOkButton) {
  const ScopedApplicationName name(QStringLiteral("fpopular"));
  QtDialogs qt;
  const struct {
    std::function<void()> show;
    QMessageBox::Icon icon;
  } cases[] = {
      {[&] { qt.message(QStringLiteral("Cupom não encontrado!")); }, QMessageBox::NoIcon},
      {[&] { qt.errorBox(QStringLiteral("Cupom não encontrado!")); }, QMessageBox::Critical},
  };
  for (const auto& c : cases) {
    SeenBox seen;
    readAndPress(&seen, QStringLiteral("OK"));
    c.show();
    // ScopedApplicationName fixes the expected title; the second check ties it to what
    // applicationTitle reports.
    EXPECT_EQ(seen.title, QStringLiteral("fpopular"));
    EXPECT_EQ(seen.title, platform::applicationTitle());
    EXPECT_EQ(seen.text, QStringLiteral("Cupom não encontrado!"));
    EXPECT_EQ(seen.icon, c.icon);
    EXPECT_EQ(seen.buttons, QStringList{QStringLiteral("OK")});
  }
}

TEST(QtDialogs, BoxesShowTheirCaptionAndPortugueseButtonsAndAnswerTheOnePressed) {
  QtDialogs qt;
  const struct {
    std::function<DialogResult()> show;
    QString title;
    QStringList buttons;
    QString press;
    DialogResult answer;
  } cases[] = {
      {[&] {
         return qt.messageBox(QStringLiteral("Deseja cancelar?"),
                              QStringLiteral("QX Farmácia Popular"), DialogIcon::Information,
                              DialogButtons::YesNo);
       },
       QStringLiteral("QX Farmácia Popular"), {QStringLiteral("&Sim"), QStringLiteral("&Não")},
       QStringLiteral("&Não"), DialogResult::No},
      {[&] {
         return qt.messageDlg(QStringLiteral("Deseja cancelar?"), DialogIcon::Warning,
                              DialogButtons::OkCancel);
       },
       QStringLiteral("Aviso"), {QStringLiteral("OK"), QStringLiteral("Cancelar")},
       QStringLiteral("OK"), DialogResult::Ok},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title.toStdString());
    SeenBox seen;
    readAndPress(&seen, c.press);
    EXPECT_EQ(c.show(), c.answer);
    EXPECT_EQ(seen.title, c.title);
    EXPECT_EQ(seen.text, QStringLiteral("Deseja cancelar?"));
    // Sorted copies compare the button sets regardless of order; the default-button check below
    // covers which one comes first.
    QStringList sortedSeen = seen.buttons, sortedWanted = c.buttons;
    sortedSeen.sort();
    sortedWanted.sort();
    EXPECT_EQ(sortedSeen, sortedWanted);
    // Enter presses the first button of the set.
    EXPECT_EQ(seen.defaultButton, c.buttons.first());
  }
}

TEST(QtDialogs, ABoxClosedWithoutAButtonAnswersCancelBeforeNo) {
  QtDialogs qt;
  const std::pair<DialogButtons, DialogResult> cases[] = {
      {DialogButtons::YesNoCancel, DialogResult::Cancel},
      {DialogButtons::YesNo, DialogResult::No},
      {DialogButtons::RetryCancel, DialogResult::Cancel},
      {DialogButtons::Ok, DialogResult::Ok},
  };
  for (const auto& [buttons, answer] : cases) {
    SCOPED_TRACE(int(buttons));
    // reject closes the box with no button clicked. OK alone has neither Cancel nor No, so it
    // answers its only button, Ok.
    whenBoxShown([](QMessageBox* box) { box->reject(); });
    EXPECT_EQ(qt.messageBox(QStringLiteral("Continuar?"), QStringLiteral("QX Farmácia Popular"),
                            DialogIcon::Question, buttons),
              answer);
  }
}

TEST(QtDialogsTest, DetailedErrorBoxKeepsTheEngineTextBehindAPortugueseButton) {
  // Loads the translations so Qt's details button carries the Portuguese caption checked below.
  controls::CarregaTraducaoQt();
  QString detalhes;
  SeenBox seen;
  // This watcher only reads the details text; the one readAndPress arms presses OK.
  whenBoxShown([&](QMessageBox* box) { detalhes = box->detailedText(); });
  readAndPress(&seen, QStringLiteral("OK"));
  QtDialogs().detailedErrorBox(QStringLiteral("Não foi possível consultar a venda."),
                               QStringLiteral("no such table: ECFMOVIM\nComando: SELECT 1"));
  EXPECT_EQ(seen.text, QStringLiteral("Não foi possível consultar a venda."));
  EXPECT_EQ(seen.icon, QMessageBox::Critical);
  EXPECT_TRUE(seen.buttons.contains(QStringLiteral("Mostrar detalhes..."))) << seen.buttons.join('|').toStdString();
  EXPECT_EQ(detalhes, QStringLiteral("no such table: ECFMOVIM\nComando: SELECT 1"));
}

}  // namespace
