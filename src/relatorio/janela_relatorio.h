// The report window: the period, the chart, one row per authorization, what
// does not match, and the CSV and PDF.
#ifndef QX_RELATORIO_JANELA_RELATORIO_H_
#define QX_RELATORIO_JANELA_RELATORIO_H_

#include <QDialog>

#include "relatorio/relatorio.h"

class QDateEdit;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace relatorio {

class Grafico;

class JanelaRelatorio : public QDialog {
 public:
  // The current month up to today; fontes from the program's settings.
  JanelaRelatorio(const Fontes& fontes, QDate hoje, QWidget* parent = nullptr);

  // Reports the period in the date fields; errors go to the dialogs.
  void gera();
  const Relatorio& relatorio() const { return relatorio_; }
  // Closing the window stops a report under way.
  void reject() override;

  QDateEdit* de = nullptr;
  QDateEdit* ate = nullptr;
  QPushButton* btnGerar = nullptr;
  QPushButton* btnCsv = nullptr;
  QPushButton* btnPdf = nullptr;
  QPushButton* btnParar = nullptr;
  QProgressBar* progresso = nullptr;
  QLabel* totais = nullptr;
  Grafico* grafico = nullptr;
  QTableWidget* tabela = nullptr;
  QPlainTextEdit* inconsistencias = nullptr;

 private:
  void mostra();
  void salva(bool pdf);

  Fontes fontes_;
  Relatorio relatorio_;
  bool parar_ = false;
};

}  // namespace relatorio

#endif  // QX_RELATORIO_JANELA_RELATORIO_H_
