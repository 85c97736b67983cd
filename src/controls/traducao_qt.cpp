#include "controls/traducao_qt.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstring>

namespace controls {
namespace {

// Qt's texts the windows show most, as Qt's own pt_BR translation has them,
// and a few it lacks.
struct Texto {
  const char* contexto;
  const char* original;
  const char16_t* portugues;
};
constexpr Texto kTextos[] = {
    {"QMessageBox", "Show Details...", u"Mostrar detalhes..."},
    {"QMessageBox", "Hide Details...", u"Ocultar detalhes..."},
    {"QLineEdit", "&Undo", u"&Desfazer"},
    {"QLineEdit", "&Redo", u"&Refazer"},
    {"QLineEdit", "Cu&t", u"Recor&tar"},
    {"QLineEdit", "&Copy", u"&Copiar"},
    {"QLineEdit", "&Paste", u"C&olar"},
    {"QLineEdit", "Delete", u"Excluir"},
    {"QLineEdit", "Select All", u"Selecionar tudo"},
    {"QWidgetTextControl", "&Undo", u"&Desfazer"},
    {"QWidgetTextControl", "&Redo", u"&Refazer"},
    {"QWidgetTextControl", "Cu&t", u"Recor&tar"},
    {"QWidgetTextControl", "&Copy", u"&Copiar"},
    {"QWidgetTextControl", "Copy &Link Location", u"Copiar localização do &link"},
    {"QWidgetTextControl", "&Paste", u"Co&lar"},
    {"QWidgetTextControl", "Delete", u"Excluir"},
    {"QWidgetTextControl", "Select All", u"Selecionar tudo"},
    // Missing from Qt's pt_BR of Qt 6.4: the file dialog's kind of entry.
    {"QAbstractFileIconProvider", "Folder", u"Pasta"},
    {"QAbstractFileIconProvider", "Drive", u"Unidade"},
    {"QAbstractFileIconProvider", "Shortcut", u"Atalho"},
    {"QAbstractFileIconProvider", "Unknown", u"Desconhecido"},
};

class TextosProprios : public QTranslator {
 public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char* contexto, const char* original, const char*, int) const override {
    for (const Texto& t : kTextos)
      if (std::strcmp(t.contexto, contexto) == 0 && std::strcmp(t.original, original) == 0)
        return QString::fromUtf16(t.portugues);
    return QString();
  }
};

}  // namespace

bool CarregaTraducaoQt(QString* aviso, const QString& pasta) {
  // The names and dates Qt's widgets draw themselves (a date edit's calendar,
  // the file dialog's columns).
  QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
  QCoreApplication* app = QCoreApplication::instance();
  // Translators installed later are asked first: Qt's own, where present,
  // before ours.
  QCoreApplication::installTranslator(new TextosProprios(app));
  const QString onde = pasta.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : pasta;
  auto* qt = new QTranslator(app);
  if (qt->load(QStringLiteral("qtbase_pt_BR"), onde)) {
    QCoreApplication::installTranslator(qt);
    return true;
  }
  delete qt;
  if (aviso != nullptr)
    *aviso = QStringLiteral(
                 "tradução do Qt qtbase_pt_BR.qm não encontrada em %1 (pacote qt6-translations-l10n): "
                 "alguns textos do Qt ficam em inglês")
                 .arg(QDir::toNativeSeparators(onde));
  return false;
}

}  // namespace controls
