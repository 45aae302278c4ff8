/*
 * Makes Russian the default locale and installs Qt's Russian qtbase translation, taken from the
 * given folder or from Qt's translations path when none is given.
 */
#include "ui/qt/qt_language.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <iostream>

namespace sirta {

bool UseRussianForQt(const QString& directory) {
  const QLocale russian(QLocale::Russian, QLocale::Russia);
  QLocale::setDefault(russian);
  const QString folder = directory.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : directory;
  // Owned by the application: the translation is needed as long as it lives.
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (translator->load(russian, QStringLiteral("qtbase"), QStringLiteral("_"), folder) &&
      QCoreApplication::installTranslator(translator))
    return true;
  // The translator is deleted on failure so it does not stay attached to the application.
  delete translator;
  std::cerr << "Перевод стандартных окон Qt не найден (" << QDir::toNativeSeparators(folder).toStdString()
            << "/qtbase_ru.qm, пакет qt6-translations-l10n): они будут на английском языке" << std::endl;
  return false;
}

}  // namespace sirta
