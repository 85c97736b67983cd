#include "exchange/testing/pausa_com_resposta.h"

#include <QTimer>

#include "exchange/aguarde_fp.h"
#include "exchange/troca.h"
#include "platform/files.h"

namespace exchangetest {

void PausaComResposta::sleep(int ms) {
  pausas << ms;
  pendente_ = resposta.has_value();
  // The request is written right after this pause; the event loop turns
  // next inside the wait dialog.
  if (pendente_) QTimer::singleShot(0, &vida_, [this] { respondeSePendente(); });
}

void PausaComResposta::respondeSePendente() {
  if (!pendente_ || exchange::frmAguardeFP == nullptr) return;
  pendente_ = false;
  platform::files::writeTextFile(exchange::kArquivoRetorno, *resposta);
}

}  // namespace exchangetest
