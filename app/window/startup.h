// Start-up of the program, shared by main() and the start-up probe of the benchmarks:
// the contract's registration before anything else, then the application's title
// (from the executable's name), icon and desktop entry.
#pragma once

class QApplication;

namespace consulta {

// Registers the price service's contract under the installation's namespace.
void RegisterContractAtStart();
// Gives the application its title, icon and desktop entry's name.
void InitialiseApplication(QApplication& application);

}  // namespace consulta
