/*
 * TBitBtn paints itself in two steps. The style draws only the button frame, with text and icon
 * cleared. Then glyph and caption are drawn at the rectangles that place() computes. neededSize
 * measures through the same place(), so the size hint and the painting agree. The glyph pixmap is
 * cut horizontally into numGlyphs_ equal images, and stateImage picks one by the enabled, down and
 * checked state. A click with a modal result ends the enclosing QDialog. The cancel flag owns an
 * Escape shortcut, and Enter or Return presses the focused button.
 */
#include "controls/bit_button.h"

#include <QDialog>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

TBitBtn::TBitBtn(QWidget* parent) : QPushButton(parent) {
  // A QDialog would otherwise make every button press on Enter.
  setAutoDefault(false);
  // Starts at the design size of 75 x 25, before any glyph or caption is known.
  resize(designSize_);
  connect(this, &QPushButton::clicked, this, &TBitBtn::clickedWithResult);
}

void TBitBtn::setGlyph(const QPixmap& glyph) {
  glyph_ = glyph;
  updateGeometry();
  update();
}

void TBitBtn::setNumGlyphs(int count) {
  // Keeps the divisor in stateImage and place at 1 or more: 0 or a negative value becomes 1, and 7
  // becomes 4.
  numGlyphs_ = std::clamp(count, 1, 4);
  update();
}

void TBitBtn::setLayout(TButtonLayout layout) {
  layout_ = layout;
  update();
}

void TBitBtn::setSpacing(int spacing) {
  spacing_ = spacing;
  update();
}

void TBitBtn::setCancel(bool cancel) {
  cancel_ = cancel;
  // The shortcut is created only once; a repeated setCancel(true) keeps the existing one.
  if (cancel && escape_ == nullptr) {
    escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // The shortcut fires wherever focus is inside the button's window.
    escape_->setContext(Qt::WindowShortcut);
    connect(escape_, &QShortcut::activated, this, [this] {
      // A hidden or disabled cancel button ignores Escape.
      if (isEnabled() && isVisible()) click();
    });
  } else if (!cancel && escape_ != nullptr) {
    delete escape_;
    escape_ = nullptr;
  }
}

void TBitBtn::setSize(int width, int height) {
  designSize_ = QSize(width, height);
  // sizeHint is the design size grown to neededSize. A 44 x 44 design whose content needs 52 x 40
  // becomes 52 x 44.
  resize(sizeHint());
  updateGeometry();
}

QSize TBitBtn::sizeHint() const { return designSize_.expandedTo(neededSize()); }
QSize TBitBtn::minimumSizeHint() const { return sizeHint(); }

QSize TBitBtn::neededSize() const {
  // Only sizes matter here, so an empty rectangle is enough. With a top glyph of 32 x 32, a
  // caption of 40 x 13 and a gap of 2, the union measures 40 x 47.
  const Placement where = place(QRect(0, 0, 0, 0));
  const QSize content = where.glyph.united(where.caption).size();
  // With neither glyph nor caption, the invalid QSize makes sizeHint fall back to the design size
  // alone.
  if (content.isEmpty()) return {};
  QStyleOptionButton opt;
  initStyleOption(&opt);
  // The contents rectangle the style leaves inside a button of size S is
  // what paintEvent places into; sizeFromContents gives S for the content.
  return style()->sizeFromContents(QStyle::CT_PushButton, &opt, content, this);
}

void TBitBtn::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // Only a bare Enter or Return presses the button (a keypad Enter counts as bare); combinations
  // with Ctrl, Shift or Alt go on to QPushButton.
  if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    click();
    event->accept();
    return;
  }
  QPushButton::keyPressEvent(event);
}

void TBitBtn::clickedWithResult() {
  if (modalResult_ == mrNone) return;
  // Only a QDialog at the top of the window is ended; in any other window the result is ignored.
  if (auto* dialog = qobject_cast<QDialog*>(window())) dialog->done(modalResult_);
}

QPixmap TBitBtn::stateImage() const {
  if (glyph_.isNull()) return {};
  // The slice width uses integer division: a 64-wide strip with 4 glyphs gives 16 pixels each, and
  // any leftover columns are never shown.
  const int w = glyph_.width() / numGlyphs_;
  auto image = [&](int index) { return glyph_.copy(index * w, 0, w, glyph_.height()); };
  if (!isEnabled()) {
    // When disabled, the second slice is used if it exists; otherwise the style greys a copy of
    // the first.
    if (numGlyphs_ >= 2) return image(1);
    QStyleOption opt;
    opt.initFrom(this);
    return style()->generatedIconPixmap(QIcon::Disabled, image(0), &opt);
  }
  // Pressed takes precedence over checked, and each needs its own slice to exist.
  if (isDown() && numGlyphs_ >= 3) return image(2);
  if (isChecked() && numGlyphs_ >= 4) return image(3);
  return image(0);
}

TBitBtn::Placement TBitBtn::place(const QRect& content) const {
  QSize g;
  if (!glyph_.isNull()) g = QSize(glyph_.width() / numGlyphs_, glyph_.height());
  QSize t;
  if (!text().isEmpty()) t = fontMetrics().size(Qt::TextShowMnemonic, text());
  // A gap exists only when both parts do, and it is raised to kMinGap: a spacing of -5 becomes 2.
  const int gap = (g.isEmpty() || t.isEmpty()) ? 0 : std::max(spacing_, kMinGap);
  Placement out;
  const QPoint c = content.center();
  switch (layout_) {
    case TButtonLayout::blGlyphLeft:
    case TButtonLayout::blGlyphRight: {
      const int total = g.width() + gap + t.width();
      // Content 90 wide, glyph 18, gap 4 and caption 50 give a total of 72, so the pair starts at
      // x = 9.
      int x = content.left() + (content.width() - total) / 2;
      const bool glyphFirst = layout_ == TButtonLayout::blGlyphLeft;
      // Each rectangle is built at y = 0 and then centred on the content's midline on its own, so
      // parts of different heights share that line.
      QRect first(QPoint(x, 0), glyphFirst ? g : t);
      QRect second(QPoint(x + first.width() + gap, 0), glyphFirst ? t : g);
      first.moveTop(c.y() - first.height() / 2);
      second.moveTop(c.y() - second.height() / 2);
      out.glyph = glyphFirst ? first : second;
      out.caption = glyphFirst ? second : first;
      break;
    }
    case TButtonLayout::blGlyphTop:
    case TButtonLayout::blGlyphBottom: {
      const int total = g.height() + gap + t.height();
      int y = content.top() + (content.height() - total) / 2;
      const bool glyphFirst = layout_ == TButtonLayout::blGlyphTop;
      QRect first(QPoint(0, y), glyphFirst ? g : t);
      QRect second(QPoint(0, y + first.height() + gap), glyphFirst ? t : g);
      first.moveLeft(c.x() - first.width() / 2);
      second.moveLeft(c.x() - second.width() / 2);
      out.glyph = glyphFirst ? first : second;
      out.caption = glyphFirst ? second : first;
      break;
    }
  }
  // An empty QSize is (-1, -1) and would leave a rectangle with negative size. A null QRect is
  // ignored instead, both by the isNull tests in paintEvent and by united() in neededSize.
  if (g.isEmpty()) out.glyph = QRect();
  if (t.isEmpty()) out.caption = QRect();
  return out;
}

void TBitBtn::paintEvent(QPaintEvent*) {
  QStylePainter p(this);
  QStyleOptionButton opt;
  initStyleOption(&opt);
  // Clearing the text and icon makes the style draw only the bevel and focus frame; the content is
  // drawn below.
  opt.text.clear();
  opt.icon = QIcon();
  p.drawControl(QStyle::CE_PushButton, opt);

  const QRect content = style()->subElementRect(QStyle::SE_PushButtonContents, &opt, this);
  Placement where = place(content);
  // While pressed, the content shifts by the style's own offsets, as in a standard push button.
  if (isDown()) {
    const int dx = style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &opt, this);
    const int dy = style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &opt, this);
    where.glyph.translate(dx, dy);
    where.caption.translate(dx, dy);
  }
  // The pixmap is drawn unscaled at the computed top-left.
  if (!where.glyph.isNull()) p.drawPixmap(where.glyph.topLeft(), stateImage());
  // isEnabled picks the disabled palette colour when needed, and TextShowMnemonic underlines the
  // letter after &.
  if (!where.caption.isNull())
    p.drawItemText(where.caption, Qt::AlignCenter | Qt::TextShowMnemonic, palette(), isEnabled(),
                   text(), QPalette::ButtonText);
}

