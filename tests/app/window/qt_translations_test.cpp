// Qt's own texts (standard buttons, context menus) in Portuguese under a Portuguese
// locale, from Qt's installed translations.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTranslator>
#include <memory>

#include "startup.h"

namespace consulta {
namespace {

// Drops the "&" shortcut markers, so a label such as "&Cancel" compares as "Cancel".
QString ShownText(QString text) { return text.remove(QLatin1Char('&')); }

QString CancelButtonText() {
  QDialogButtonBox buttons(QDialogButtonBox::Cancel);
  return ShownText(buttons.button(QDialogButtonBox::Cancel)->text());
}

// Selecting the text makes the copy actions part of the standard menu. The part after a tab, the
// shortcut, is cut from each action's text.
QStringList ContextMenuTexts() {
  QLineEdit field(QStringLiteral("01310100"));
  field.selectAll();
  std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
  QStringList texts;
  for (const QAction* action : menu->actions())
    texts << ShownText(action->text()).section(QLatin1Char('\t'), 0, 0);
  return texts;
}

// Takes the translators the test installed out of the application again.
void RemoveTranslators() {
  // Each translator is removed from the application before it is deleted, so the application is
  // not left holding a deleted one.
  for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
    QCoreApplication::removeTranslator(translator);
    delete translator;
  }
}

TEST(QtTranslationsTest, StandardTextsArePortugueseUnderAPortugueseLocaleOnly) {
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  // Without the pt_BR catalogue in Qt's translations folder, the test is skipped rather than
  // failed.
  if (!QFile::exists(folder + QStringLiteral("/qtbase_pt_BR.qm")))
    GTEST_SKIP() << "Qt's translations are not installed in " << folder.toStdString()
                 << " (Debian: qt6-translations-l10n)";
  auto& application = *static_cast<QApplication*>(QCoreApplication::instance());
  RemoveTranslators();  // whatever the start-up installed for the machine's own locale

  // For en_US nothing is installed, so the call returns false and the standard texts stay English.
  EXPECT_FALSE(InstallQtTranslations(application, QLocale(QStringLiteral("en_US"))));
  EXPECT_EQ(CancelButtonText(), "Cancel");

  for (const char* locale : {"pt_BR", "pt_PT"}) {
    SCOPED_TRACE(locale);
    EXPECT_TRUE(InstallQtTranslations(application, QLocale(QString::fromLatin1(locale))));
    EXPECT_EQ(CancelButtonText(), "Cancelar");
    EXPECT_TRUE(ContextMenuTexts().contains("Copiar"))
        << ContextMenuTexts().join('|').toStdString();
    // Removing the translators after each locale makes the next one start from English, as the
    // final check confirms.
    RemoveTranslators();
  }
  EXPECT_EQ(CancelButtonText(), "Cancel");
}

}  // namespace
}  // namespace consulta
