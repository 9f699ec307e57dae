// Start-up of the program, shared by main() and the start-up probe of the benchmarks:
// the contract's registration before anything else, then the application's title
// (from the executable's name), icon and desktop entry, and Qt's own Portuguese texts.
#pragma once

class QApplication;
class QLocale;

namespace consulta {

// Registers the price service's contract under the installation's namespace.
void RegisterContractAtStart();
// Gives the application its title, icon and desktop entry's name.
void InitialiseApplication(QApplication& application);
// Under a Portuguese locale, installs Qt's own pt_BR translations (standard buttons,
// context menus) from Qt's translations folder. False when the locale is not Portuguese
// or the translations are not installed.
bool InstallQtTranslations(QApplication& application, const QLocale& locale);

}  // namespace consulta
