/*
 * Routes every modal interaction to the implementation installed with installDialogs, or to a
 * function-local RecordingDialogs when none is installed. Each RecordingDialogs method fills a
 * ShownDialog with its kind, caption, text, icon and buttons and passes it to record(). record()
 * chooses the answer from the queue or the default button, appends the dialog to shown_, and runs
 * onShown before returning. ShownDialog::line renders one record as a single log line.
 */
#include "platform/dialogs.h"

#include "platform/clock.h"

#include <QCoreApplication>

namespace platform {

namespace {

// A function-local static, built on the first dialogs() call made while nothing is installed; its
// records keep accumulating for the rest of the program.
RecordingDialogs& standIn() {
  static RecordingDialogs recorder;
  return recorder;
}

// Only the pointer is stored and nothing here deletes it, so the object must outlive its
// installation.
Dialogs* installed = nullptr;

// Every set other than a lone Ok counts as a question, so OkCancel also takes a queued answer.
bool isQuestion(DialogButtons buttons) { return buttons != DialogButtons::Ok; }

}  // namespace

Dialogs& dialogs() { return installed != nullptr ? *installed : standIn(); }

void installDialogs(Dialogs* dialogs) { installed = dialogs; }

// Returns the first button of each set: for example, RetryCancel gives Retry and AbortRetryIgnore
// gives Abort.
DialogResult defaultResult(DialogButtons buttons) {
  switch (buttons) {
    case DialogButtons::Ok:
    case DialogButtons::OkCancel: return DialogResult::Ok;
    case DialogButtons::YesNo:
    case DialogButtons::YesNoCancel: return DialogResult::Yes;
    case DialogButtons::RetryCancel: return DialogResult::Retry;
    case DialogButtons::AbortRetryIgnore: return DialogResult::Abort;
  }
  // Reached only by a value outside the enumerators.
  return DialogResult::Ok;
}

namespace {
QString oneLine(QString text) {
  // CR LF must be replaced before the single characters: "a\r\nb" becomes "a\\nb", whereas
  // replacing LF first would leave "a\r\\nb" and then give two markers.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
  text.replace(u'\n', QStringLiteral("\\n"));
  text.replace(u'\r', QStringLiteral("\\n"));
  return text;
}
}  // namespace

QString ShownDialog::line() const {
  QString result = QStringLiteral("dialog: ");
  // An empty caption drops the brackets, which is how threeLines records (which set no caption)
  // are printed.
  if (!caption.isEmpty()) result += u'[' + caption + QStringLiteral("] ");
  result += oneLine(text);
  if (!details.isEmpty()) result += QStringLiteral(" [detalhes: ") + oneLine(details) + u']';
  return result;
}

QString messageDlgCaption(DialogIcon type) {
  switch (type) {
    case DialogIcon::Warning: return QStringLiteral("Aviso");
    case DialogIcon::Information: return QStringLiteral("Informação");
    case DialogIcon::Error: return QStringLiteral("Erro");
    case DialogIcon::Question: return QStringLiteral("Confirmação");
    case DialogIcon::None: break;
  }
  // A custom dialog carries the application's title, as the original's did.
  return applicationTitle();
}

QString applicationTitle() { return QCoreApplication::applicationName(); }

QStringList RecordingDialogs::texts() const {
  QStringList result;
  for (const ShownDialog& d : shown_) result.append(d.text);
  return result;
}

DialogResult RecordingDialogs::record(ShownDialog dialog) {
  // For example, with the queue [No], a YesNo messageDlg answers No and empties the queue, and the
  // next YesNo gets Yes.
  if (isQuestion(dialog.buttons) && !answers_.isEmpty()) {
    dialog.answer = answers_.takeFirst();
  } else {
    dialog.answer = defaultResult(dialog.buttons);
  }
  shown_.append(dialog);
  // The record is appended before the callback runs, so the callback finds it as the last entry of
  // shown().
  if (onShown) onShown(shown_.last());
  // Returns the local copy's answer, which the callback cannot change.
  return dialog.answer;
}

// No buttons are set, so buttons stays Ok and the queue is never touched.
void RecordingDialogs::message(const QString& text) {
  ShownDialog d;
  d.kind = DialogKind::Message;
  d.caption = applicationTitle();
  d.text = text;
  record(d);
}

DialogResult RecordingDialogs::messageBox(const QString& text, const QString& caption,
                                          DialogIcon icon, DialogButtons buttons) {
  ShownDialog d;
  d.kind = DialogKind::MessageBox;
  // Stored as given, and an empty caption is then left out of line().
  d.caption = caption;
  d.text = text;
  d.icon = icon;
  d.buttons = buttons;
  return record(d);
}

DialogResult RecordingDialogs::messageDlg(const QString& text, DialogIcon type,
                                          DialogButtons buttons) {
  ShownDialog d;
  d.kind = DialogKind::MessageDlg;
  d.caption = messageDlgCaption(type);
  d.text = text;
  d.icon = type;
  d.buttons = buttons;
  return record(d);
}

void RecordingDialogs::errorBox(const QString& text) {
  ShownDialog d;
  d.kind = DialogKind::ErrorBox;
  d.caption = applicationTitle();
  d.text = text;
  d.icon = DialogIcon::Error;
  record(d);
}

// Unlike the base class default, this keeps the details in the record.
void RecordingDialogs::detailedErrorBox(const QString& text, const QString& details) {
  ShownDialog d;
  d.kind = DialogKind::ErrorBox;
  d.caption = applicationTitle();
  d.text = text;
  d.details = details;
  d.icon = DialogIcon::Error;
  record(d);
}

void RecordingDialogs::threeLines(const QString& line1, const QString& line2,
                                  const QString& line3) {
  ShownDialog d;
  d.kind = DialogKind::ThreeLines;
  // Joined with LF, which line() later prints as the two-character "\n".
  d.text = QStringList{line1, line2, line3}.join(u'\n');
  record(d);
}

void RecordingDialogs::notice(const QString& line1, const QString& line2, const QString& line3,
                              const QString& line4) {
  ShownDialog d;
  d.kind = DialogKind::Notice;
  d.caption = QStringLiteral(" Mensagem do TEF");
  d.text = QStringList{line1, line2, line3, line4}.join(u'\n');
  record(d);
  // The notice's second is part of the contract; a test sees it in its pause double.
  sleepMs(1000);
}

}  // namespace platform
