/*
 * Turns exceptions into display text and details, and runs handlers behind a catch-all that
 * reports any escaping exception through the dialogs port.
 */
#include "platform/error.h"

#include "platform/dialogs.h"

namespace platform {

QString errorText(const std::exception& e) {
  // Uses the QString message of a platform::Error rather than the UTF-8 round trip through what().
  if (const auto* own = dynamic_cast<const Error*>(&e)) return own->message();
  return QString::fromUtf8(e.what());
}

QString errorDetails(const std::exception& e) {
  if (const auto* own = dynamic_cast<const Error*>(&e)) return own->details();
  return {};
}

bool runGuarded(const std::function<void()>& handler) {
  try {
    handler();
    return true;
  } catch (const std::exception& e) {
    const QString details = errorDetails(e);
    // An Error without details, or any other exception, shows the plain error box.
    if (details.isEmpty())
      dialogs().errorBox(errorText(e));
    else
      dialogs().detailedErrorBox(errorText(e), details);
  } catch (...) {
    // A thrown non-std::exception value has no text to show.
    dialogs().errorBox(QStringLiteral("Erro inesperado sem descrição."));
  }
  return false;
}

}  // namespace platform
