// What the headless demo's drivers share: keys and clicks sent to one window
// where the system would deliver them, a PNG of the window per step (numbered
// on from a given count, so that several drivers fill one folder in order),
// and one line per step on standard output.
#ifndef QX_APP_DEMO_ROBO_H_
#define QX_APP_DEMO_ROBO_H_

#include <QString>

#include <cstdio>

class QWidget;

class RoboDemo {
 public:
  RoboDemo(QWidget& janela, QString pastaCapturas, std::FILE* out, int capturasAntes = 0);

  void tecla(int key, const QString& texto = QString());
  void digita(const QString& texto);
  void clica(QWidget* alvo);

  // PNGs written so far, those before this driver included.
  int capturas() const { return numero_; }

 protected:
  // Prints "passo NAME: ok|FALHOU - detail", saves the PNG; returns ok.
  bool passo(const char* nome, bool ok, const QString& detalhe);
  void captura(const char* nome);
  std::FILE* saida() const { return out_; }

 private:
  QWidget& janela_;
  QString pastaCapturas_;
  std::FILE* out_;
  int numero_ = 0;
};

#endif  // QX_APP_DEMO_ROBO_H_
