// The pause port of the windows' tests, playing the authorizer: it records
// each pause and, after the pause before a request, puts the prepared answer
// into the exchange directory once the wait has begun, as the authorizer
// would after the request (an answer older than the request is never taken).
#ifndef QX_EXCHANGE_TESTING_PAUSA_COM_RESPOSTA_H_
#define QX_EXCHANGE_TESTING_PAUSA_COM_RESPOSTA_H_

#include <QList>
#include <QObject>
#include <QStringList>

#include <optional>

#include "platform/clock.h"

namespace exchangetest {

class PausaComResposta : public platform::Pause {
 public:
  // Records the pause; with an answer prepared, it is written at the first
  // turn of the event loop that finds the wait dialog up.
  void sleep(int ms) override;
  // Writes the prepared answer now when a pause is waiting for it and the
  // wait dialog is up; for a test that plays the wait's ticks itself.
  void respondeSePendente();

  std::optional<QStringList> resposta;  // none: no answer appears; {}: an empty answer file
  QList<int> pausas;

 private:
  bool pendente_ = false;
  QObject vida_;  // ends the event loop's call when the pause goes first
};

}  // namespace exchangetest

#endif  // QX_EXCHANGE_TESTING_PAUSA_COM_RESPOSTA_H_
