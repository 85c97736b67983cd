// Qt's own texts on our windows: Portuguese through Qt's translation, and
// through ours, the same, where Qt's is missing.
#include "controls/traducao_qt.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>

#include <memory>

#include "controls/qt_dialogs.h"
#include "qt_print.h"

namespace {

bool QtTemTraducao() {
  return QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_pt_BR.qm");
}

void TiraTraducoes() {
  for (QTranslator* t : qApp->findChildren<QTranslator*>()) {
    QCoreApplication::removeTranslator(t);
    delete t;
  }
  QLocale::setDefault(QLocale::system());
}

QStringList Menu(QMenu* menu) {
  QStringList textos;
  for (const QAction* a : menu->actions())
    if (!a->isSeparator()) textos << a->text().section(u'\t', 0, 0);
  delete menu;
  return textos;
}

// The details button's caption as the box opens, after opening the details
// and after closing them again; then the box is closed.
QStringList BotaoDeDetalhes() {
  QStringList legendas;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) {
      ADD_FAILURE() << "no message box";
      return;
    }
    for (QAbstractButton* b : box->buttons()) {
      if (box->buttonRole(b) != QMessageBox::ActionRole) continue;
      legendas << b->text();
      b->click();
      legendas << b->text();
      b->click();
      legendas << b->text();
    }
    box->accept();
  });
  QtDialogs().detailedErrorBox(QStringLiteral("Não foi possível consultar a venda."), QStringLiteral("detalhe"));
  return legendas;
}

// What Qt shows of its own on our windows, in one language or another.
QStringList TextosDoQt() {
  QLineEdit campo;
  QPlainTextEdit memo;
  memo.setPlainText(QStringLiteral("texto"));
  return BotaoDeDetalhes() + Menu(campo.createStandardContextMenu()) + Menu(memo.createStandardContextMenu());
}

class TraducaoQt : public ::testing::Test {
 protected:
  void SetUp() override { TiraTraducoes(); }
  void TearDown() override { TiraTraducoes(); }
};

TEST_F(TraducaoQt, QtsOwnTranslationMakesTheDetailsButtonAndMenusPortuguese) {
  if (!QtTemTraducao()) GTEST_SKIP() << "qtbase_pt_BR.qm missing (qt6-translations-l10n)";
  QString aviso;
  ASSERT_TRUE(controls::CarregaTraducaoQt(&aviso));
  EXPECT_TRUE(aviso.isEmpty());
  const QStringList textos = TextosDoQt();
  EXPECT_EQ(textos.mid(0, 3),
            (QStringList{"Mostrar detalhes...", "Ocultar detalhes...", "Mostrar detalhes..."}));
  EXPECT_TRUE(textos.contains("Selecionar tudo")) << textos.join('|').toStdString();
}

// Without Qt's translation, ours gives the same texts, and says what is missing.
TEST_F(TraducaoQt, WithoutQtsTranslationOurTextsAreTheSame) {
  const QStringList ingles = TextosDoQt();
  EXPECT_EQ(ingles.mid(0, 3), (QStringList{"Show Details...", "Hide Details...", "Show Details..."}));
  QTemporaryDir vazia;
  QString aviso;
  EXPECT_FALSE(controls::CarregaTraducaoQt(&aviso, vazia.path()));
  EXPECT_TRUE(aviso.contains("qtbase_pt_BR.qm") && aviso.contains(vazia.path()) &&
              aviso.contains("qt6-translations-l10n"))
      << aviso.toStdString();
  const QStringList nossos = TextosDoQt();
  // A date edit's calendar names months and days as the regional settings do.
  QDateEdit data;
  data.setCalendarPopup(true);
  ASSERT_NE(data.calendarWidget(), nullptr);
  EXPECT_EQ(data.calendarWidget()->locale().monthName(12), "dezembro");
  ASSERT_EQ(nossos.size(), ingles.size());
  for (int i = 0; i < nossos.size(); ++i) EXPECT_NE(nossos.at(i), ingles.at(i)) << ingles.at(i).toStdString();
  TiraTraducoes();
  if (!QtTemTraducao()) return;
  ASSERT_TRUE(controls::CarregaTraducaoQt());
  EXPECT_EQ(nossos, TextosDoQt());
}

}  // namespace
