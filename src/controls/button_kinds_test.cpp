/*
 * Tests both button families. A hand-written table of expected presets is checked against
 * setKindPersonalizado applied over a designed button. Further tests cover eCustom, kinds outside
 * the enumeration, edits that turn a preset into eCustom, picture loading, glyph and caption
 * placement, keyboard handling in a shown dialog, and modal results. The designed values differ
 * from every preset value, so a kept value can be told from an applied one. Size expectations
 * allow the growth to neededSize that applyKind performs.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <optional>

#include "controls/eBotoes.h"
#include "controls/ebotoes2.h"
#include "controls/fontes.h"
#include "controls/kind_button.h"
#include "controls/pictures.h"

namespace {

using K = TKindPersonalizado;
using L = TButtonLayout;

// What a window designer gave the button before the kind is applied.
const QString kDesignCaption = "Desenho";
const QString kDesignHint = "Dica do desenho";
const L kDesignLayout = L::blGlyphBottom;
const int kDesignSpacing = 9;
const QSize kDesignSize(120, 30);

// At 16 x 8 with two slices, this gives two 8 x 8 images; the magenta fill sets it apart from any
// loaded picture.
QPixmap designGlyph() {
  QPixmap p(16, 8);
  p.fill(Qt::magenta);
  return p;
}

template <class Button>
void design(Button& b) {
  // Sets every field a preset can touch, plus NumGlyphs 2 and mrOk, which applying a preset kind
  // resets.
  b.setText(kDesignCaption);
  b.setToolTip(kDesignHint);
  b.setGlyph(designGlyph());
  b.setNumGlyphs(2);
  b.setLayout(kDesignLayout);
  b.setSpacing(kDesignSpacing);
  // setSize comes after the glyph and caption, so its resize measures them.
  b.setSize(kDesignSize.width(), kDesignSize.height());
  b.setModalResult(mrOk);
}

// Null pixmaps never match, so a picture that fails to load fails the test instead of two nulls
// comparing equal.
bool samePicture(const QPixmap& a, const QPixmap& b) {
  return !a.isNull() && !b.isNull() && a.toImage() == b.toImage();
}

// The vocabulary of both families, written out independently of the code.
// Empty optionals mean "keeps the designed value".
struct KindRow {
  K kind;
  std::optional<QString> caption1, caption2, hint;
  QString picture;
  std::optional<L> layout1;
  std::optional<int> spacing1;
  std::optional<QSize> size1;
  std::optional<L> layout2;
  std::optional<int> spacing2;
  bool cancel = false;
};

const auto T = L::blGlyphTop;
const auto Lf = L::blGlyphLeft;
const QSize S44(44, 44), S84(84, 40);
// In the rows, _ means the designed value is kept.
const std::nullopt_t _ = std::nullopt;

// eCustom is left out; the rows need not follow enum order, because the coverage test compares
// them as a sorted set.
const KindRow kRows[] = {
    {K::eIncluir, "&Incluir", "&Incluir", "Inclui o registro atual.", "eIncluir", T, -5, S44, Lf, -5},
    {K::eAlterar, "&Alterar", "&Alterar", "Altera o registro atual.", "eAlterar", T, -6, S44, Lf, -6},
    {K::eCancelar, "&Cancelar", "Ca&ncelar", "Cancela o registro atual. Abandona as Mudanças", "eCancelar", T, -6, S44, Lf, -6},
    {K::eGravar, "&Gravar", "&Gravar", "Grava o registro atual.", "eGravar", T, -6, S44, Lf, -6},
    {K::eExcluir, "&Excluir", "&Excluir", "Exclui o registro atual.", "eExcluir", T, -4, S44, Lf, -4},
    {K::ePrimeiro, "P&rimeiro", "P&rimeiro", "Posiciona no primeiro registro.", "ePrimeiro", T, -6, S44, Lf, -6},
    {K::eAnterior, "Anteri&or", "Anteri&or", "Posiciona no registro anterior.", "eAnterior", T, -6, S44, Lf, -6},
    {K::eProximo, "&Proximo", "&Próximo", "Posiciona no próximo registro.", "eProximo", T, -6, S44, Lf, -6},
    {K::eUltimo, "&Ultimo", "&Último", "Posiciona no último registro.", "eUltimo", T, -6, S44, Lf, -6},
    {K::ePesquisar, _, _, _, "ePesquisar", T, -6, S44, Lf, -6},
    {K::eAtualizar, "A&tualizar", "A&tualizar", "Atualiza a tabela.", "eAtualizar", T, -2, S44, Lf, -2},
    {K::eFechar, "&Fechar", "&Fechar", "Fecha o formulario atual.", "eFechar", T, -8, S44, Lf, -8},
    {K::eVoltar, "&Fechar", "&Fechar", "Fecha o formulario atual.", "eVoltar", Lf, 4, S84, Lf, 4},
    {K::eConfirmar, "&Confirma", "&Confirma", "Confirma a seleção.", "eConfirma", Lf, 4, S84, Lf, 4},
    {K::eSair, "Sair", "Sair", "Fecha o formulario atual.", "eSair", _, _, _, _, _, true},
    {K::eImprimir, "Im&primir", "Im&primir", "Imprimir.", "eImprimir", Lf, 4, S84, Lf, 4},
    {K::eVisualiza, "&Visualiza", "&Visualiza", "Visualiza o relatório.", "eVisualiza", T, _, _, Lf, _},
    {K::ePreview, "&Visualiza", "&Visualiza", "Visualiza o relatório.", "ePreview", Lf, 4, S84, Lf, 4},
    {K::eGrafico, "&Grafico", "&Grafico", "Visualiza o Grafico.", "eGrafico", Lf, 4, S84, Lf, 4},
    {K::ePrintSetup, _, _, "Seleciona a Impressora.", "eCONFIG_IMPRESSORA", Lf, _, QSize(50, 46), Lf, _},
    {K::eCalculadora, "&Calculadora", "&Calculadora", "Calculadora", "eCALCULADORA", _, _, _, _, _},
    {K::eCalcFita, "&Calculadora", "&Calculadora", "Calculadora", "eCALC_FITA", _, _, _, _, _},
    {K::eCD, _, _, _, "eCD", _, _, _, _, _},
    {K::eNovo, "&Novo", "&Novo", "Inclui um novo registro.", "eNovo", _, _, _, _, _},
};

// Sorting and comparing against 1 .. kKindCount-1 fails on any duplicate, gap or extra kind.
TEST(ButtonKinds, TableCoversEveryPresetKindOnce) {
  QList<int> seen;
  for (const KindRow& row : kRows) seen.append(static_cast<int>(row.kind));
  std::sort(seen.begin(), seen.end());
  QList<int> expected;
  for (int i = 1; i < kKindCount; ++i) expected.append(i);
  EXPECT_EQ(seen, expected);
}

TEST(ButtonKinds, FirstFamilyAppliesEachPresetOverTheDesign) {
  for (const KindRow& row : kRows) {
    SCOPED_TRACE(controls::kindName(row.kind).toStdString());
    TeBitBtn b;
    design(b);
    b.setKindPersonalizado(row.kind);
    EXPECT_EQ(b.KindPersonalizado(), row.kind);
    EXPECT_EQ(b.Caption(), row.caption1.value_or(kDesignCaption));
    EXPECT_EQ(b.Hint(), row.hint.value_or(kDesignHint));
    EXPECT_TRUE(samePicture(b.Glyph(), controls::loadPicture(row.picture)));
    EXPECT_EQ(b.Layout(), row.layout1.value_or(kDesignLayout));
    EXPECT_EQ(b.Spacing(), row.spacing1.value_or(kDesignSpacing));
    // An eIncluir button, for example, expects 44 x 44 unless its caption in the current font
    // needs more.
    EXPECT_EQ(b.size(), row.size1.value_or(kDesignSize).expandedTo(b.neededSize()));
    // The designed 2 slices and mrOk must both be reset.
    EXPECT_EQ(b.NumGlyphs(), 1);
    EXPECT_EQ(b.ModalResult(), mrNone);
    EXPECT_EQ(b.Cancel(), row.cancel);
  }
}

TEST(ButtonKinds, SecondFamilyAppliesEachPresetAndKeepsItsSize) {
  for (const KindRow& row : kRows) {
    SCOPED_TRACE(controls::kindName(row.kind).toStdString());
    TeBitBtn2 b;
    design(b);
    b.setKindPersonalizado(row.kind);
    EXPECT_EQ(b.Caption(), row.caption2.value_or(kDesignCaption));
    EXPECT_EQ(b.Hint(), row.hint.value_or(kDesignHint));
    EXPECT_TRUE(samePicture(b.Glyph(), controls::loadPicture(row.picture + "2")));
    EXPECT_EQ(b.Layout(), row.layout2.value_or(kDesignLayout));
    EXPECT_EQ(b.Spacing(), row.spacing2.value_or(kDesignSpacing));
    // The second family keeps the designed 120 x 30 whatever the preset says.
    EXPECT_EQ(b.size(), kDesignSize.expandedTo(b.neededSize()));
    EXPECT_EQ(b.NumGlyphs(), 1);
    EXPECT_EQ(b.ModalResult(), mrNone);
    EXPECT_EQ(b.Cancel(), row.cancel);
  }
}

// The first family returns early and keeps mrOk and both slices. The second resets those two but
// keeps caption, hint and glyph.
TEST(ButtonKinds, CustomLeavesTheFirstFamilyAloneAndResetsTheSecond) {
  TeBitBtn first;
  design(first);
  first.setKindPersonalizado(K::eCustom);
  EXPECT_EQ(first.ModalResult(), mrOk);
  EXPECT_EQ(first.NumGlyphs(), 2);
  EXPECT_EQ(first.Caption(), kDesignCaption);

  TeBitBtn2 second;
  design(second);
  second.setKindPersonalizado(K::eCustom);
  EXPECT_EQ(second.ModalResult(), mrNone);
  EXPECT_EQ(second.NumGlyphs(), 1);
  EXPECT_EQ(second.Caption(), kDesignCaption);
  EXPECT_EQ(second.Hint(), kDesignHint);
  EXPECT_TRUE(samePicture(second.Glyph(), designGlyph()));
  EXPECT_EQ(second.size(), kDesignSize.expandedTo(second.neededSize()));
}

TEST(ButtonKinds, KindOutsideTheEnumerationIsStoredWithoutPreset) {
  // These values lie outside the enumeration: they are stored, but nothing is applied and nothing
  // is reset.
  for (int value : {-1, 25, 99}) {
    TeBitBtn2 b;
    design(b);
    b.setKindPersonalizado(static_cast<K>(value));
    EXPECT_EQ(static_cast<int>(b.KindPersonalizado()), value);
    EXPECT_EQ(b.Caption(), kDesignCaption);
    EXPECT_EQ(b.ModalResult(), mrOk);
    EXPECT_EQ(b.NumGlyphs(), 2);
  }
}

// Changing the caption or hint switches the kind to eCustom without reloading anything, so the
// preset's picture, hint and size remain.
TEST(ButtonKinds, CaptionOrHintMakesThePresetCustomAndKeepsItsPicture) {
  TeBitBtn2 b;
  b.setKindPersonalizado(K::eConfirmar);
  b.setCaption("&Gravar tudo");
  EXPECT_EQ(b.KindPersonalizado(), K::eCustom);
  EXPECT_EQ(b.Caption(), "&Gravar tudo");
  EXPECT_EQ(b.Hint(), QString::fromUtf8("Confirma a seleção."));
  EXPECT_TRUE(samePicture(b.Glyph(), controls::loadPicture("eConfirma2")));

  TeBitBtn first;
  first.setKindPersonalizado(K::eVoltar);
  first.setHint("Volta");
  EXPECT_EQ(first.KindPersonalizado(), K::eCustom);
  EXPECT_EQ(first.Caption(), "&Fechar");
  EXPECT_EQ(first.size(), QSize(84, 40).expandedTo(first.neededSize()));
}

// Each family has its own starting size, and the second starts as eCustom.
TEST(ButtonKinds, NewButtonsHaveTheirFamilySize) {
  EXPECT_EQ(TeBitBtn().size(), QSize(75, 25));
  EXPECT_EQ(TeBitBtn2().size(), QSize(90, 44));
  EXPECT_EQ(TeBitBtn2().KindPersonalizado(), K::eCustom);
}

// Lookups ignore case, an unknown name gives a null pixmap, and the listed sizes pin specific
// resources.
TEST(ButtonPictures, NamesMatchWithoutRegardToCaseAndHaveTheirSizes) {
  EXPECT_TRUE(samePicture(controls::loadPicture("ECONFIRMA2"), controls::loadPicture("eConfirma2")));
  EXPECT_TRUE(controls::loadPicture("eNaoExiste").isNull());
  const struct {
    const char* name;
    QSize size;
  } sizes[] = {
      {"eIncluir", {32, 32}}, {"eAtualizar", {25, 25}}, {"eConfirma", {18, 19}},
      {"eSair", {16, 16}},    {"eNovo", {16, 16}},       {"eSair2", {32, 32}},
      {"eCD2", {32, 32}},     {"EEditData", {14, 14}},
  };
  for (const auto& s : sizes) EXPECT_EQ(controls::loadPicture(s.name).size(), s.size) << s.name;
}

TEST(ButtonLayout, SpacingPlacesTheCaptionRelativeToThePicture) {
  TeBitBtn b;
  b.setKindPersonalizado(K::eIncluir);  // top, -5
  const QRect content(0, 0, 44, 44);
  auto at = b.place(content);
  // The design's -5 would draw the caption into the picture.
  EXPECT_EQ(at.caption.top(), at.glyph.bottom() + 1 + TBitBtn::kMinGap);
  EXPECT_LE(std::abs(at.glyph.center().x() - at.caption.center().x()), 1);  // both centred

  TeBitBtn2 left;
  left.setKindPersonalizado(K::eConfirmar);  // left, 4
  auto beside = left.place(QRect(0, 0, 90, 44));
  // A positive spacing of 4 is used as it is.
  EXPECT_EQ(beside.caption.left(), beside.glyph.right() + 1 + 4);

  // Switching to the right layout mirrors the pair with the same gap.
  left.setLayout(L::blGlyphRight);
  auto right = left.place(QRect(0, 0, 90, 44));
  EXPECT_EQ(right.glyph.left(), right.caption.right() + 1 + 4);
}

// A shown, active window for the keyboard cases.
struct ButtonWindow {
  QDialog dialog;
  // The dialog owns both buttons and deletes them with itself.
  TeBitBtn* sair = new TeBitBtn(&dialog);
  TeBitBtn2* confirma = new TeBitBtn2(&dialog);
  ButtonWindow() {
    auto* l = new QVBoxLayout(&dialog);
    l->addWidget(sair);
    l->addWidget(confirma);
    dialog.show();
    // Shortcuts and key clicks need the dialog to be the active window.
    QApplication::setActiveWindow(&dialog);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
  }
};

TEST(ButtonKeys, SairAnswersEscapeAndKeepsItsSize) {
  ButtonWindow w;
  w.sair->setSize(100, 30);
  // eSair has no preset size, so the size set just before stays.
  w.sair->setKindPersonalizado(K::eSair);
  EXPECT_EQ(w.sair->size(), QSize(100, 30));
  QSignalSpy clicks(w.sair, &QPushButton::clicked);
  QTest::keyClick(&w.dialog, Qt::Key_Escape);
  EXPECT_EQ(clicks.count(), 1);
  // The dialog staying visible shows that the Escape shortcut handled the key before the dialog's
  // own Escape handling.
  EXPECT_TRUE(w.dialog.isVisible());  // the button took Escape, not the dialog
}

TEST(ButtonKeys, AcceleratorWithAltPressesTheButton) {
  ButtonWindow w;
  w.confirma->setKindPersonalizado(K::eConfirmar);
  ASSERT_FALSE(w.confirma->isDown());
  // Alt+C matches the & before C in "&Confirma".
  QTest::keyClick(&w.dialog, Qt::Key_C, Qt::AltModifier);
  // A mnemonic presses the button at once and releases it from a timer.
  EXPECT_TRUE(w.confirma->isDown());
}

TEST(ButtonKeys, EnterPressesTheFocusedButtonOnly) {
  ButtonWindow w;
  QSignalSpy sair(w.sair, &QPushButton::clicked);
  QSignalSpy confirma(w.confirma, &QPushButton::clicked);
  w.confirma->setFocus(Qt::OtherFocusReason);
  // Return goes only to the focused button; the other button, with auto-default off, does not
  // fire.
  QTest::keyClick(w.confirma, Qt::Key_Return);
  EXPECT_EQ(confirma.count(), 1);
  EXPECT_EQ(sair.count(), 0);
}

// A click with mrOk closes the dialog with result 1. The eGravar preset then resets the modal
// result to mrNone, so the second click leaves the dialog open with result 0.
TEST(ButtonModalResult, ClosesTheDialogUntilAPresetResetsIt) {
  ButtonWindow w;
  w.sair->setModalResult(mrOk);
  w.sair->click();
  EXPECT_FALSE(w.dialog.isVisible());
  EXPECT_EQ(w.dialog.result(), mrOk);

  w.dialog.setResult(0);
  w.dialog.show();
  w.sair->setKindPersonalizado(K::eGravar);
  w.sair->click();
  EXPECT_TRUE(w.dialog.isVisible());
  EXPECT_EQ(w.dialog.result(), 0);
}

}  // namespace

// With the Tahoma the layout was drawn for, and with a wider fallback, every
// preset's caption lies beside its picture, never over it, and the button is
// as large as both need.
TEST(ButtonLayout, NoCaptionIsDrawnIntoThePictureOrCutWithEitherFont) {
  QString semTahoma;
  // Whether Tahoma loaded; semTahoma receives the text used for the skip message.
  const bool tahoma = controls::CarregaTahoma(&semTahoma);
  QList<QFont> fontes{QFont(QStringLiteral("DejaVu Sans"), 8)};
  if (tahoma) fontes << QFont(QStringLiteral("Tahoma"), 8);
  for (const QFont& fonte : fontes) {
    for (const KindRow& row : kRows) {
      SCOPED_TRACE((fonte.family() + u' ' + controls::kindName(row.kind)).toStdString());
      TeBitBtn primeiro;
      TeBitBtn2 segundo;
      for (TBitBtn* b : {static_cast<TBitBtn*>(&primeiro), static_cast<TBitBtn*>(&segundo)}) {
        b->setFont(fonte);
        // Both families are driven through KindButton's setKindPersonalizado.
        static_cast<controls::KindButton*>(b)->setKindPersonalizado(row.kind);
        // Kinds whose preset keeps the caption get one, so the placement check always has a
        // caption to measure.
        if (b->text().isEmpty()) b->setText(QStringLiteral("Personalizado"));
        // Placing into exactly neededSize checks the tightest box the button can get.
        const TBitBtn::Placement onde = b->place(QRect(QPoint(0, 0), b->neededSize()));
        // No overlap shows that kMinGap overrides the negative preset spacings.
        EXPECT_FALSE(onde.caption.intersects(onde.glyph));
        EXPECT_GE(onde.caption.width(), QFontMetrics(fonte).size(Qt::TextShowMnemonic, b->text()).width());
        EXPECT_TRUE(b->sizeHint().width() >= b->neededSize().width() &&
                    b->sizeHint().height() >= b->neededSize().height());
      }
    }
  }
  // The skip comes after the fallback font's checks have run, so those still count while the
  // missing Tahoma is reported.
  if (!tahoma) GTEST_SKIP() << semTahoma.toStdString();
}
