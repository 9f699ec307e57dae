// Opening the window's service comparison and waiting for its answer, for the window
// tests against the simulator.
#pragma once

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include "compare_dialog.h"
#include "query_window.h"

namespace consulta::testing {

// Clicks "Comparar serviços…" and returns the dialog it opened, still waiting (null
// when none opened).
inline CompareDialog* OpenComparison(TForm1& form) {
  QTest::mouseClick(form.btnComparar, Qt::LeftButton);
  return form.findChild<CompareDialog*>();
}

// Waits until the dialog shows its answer; false when it never came.
inline bool WaitForAnswer(CompareDialog& dialog) {
  if (!dialog.Waiting()) return true;
  QSignalSpy answered(&dialog, &CompareDialog::Answered);
  return answered.wait(20'000);
}

// The table's text of a column, top to bottom.
inline QStringList Column(const CompareDialog& dialog, int column) {
  QStringList cells;
  for (int row = 0; row < dialog.table->rowCount(); ++row)
    cells << dialog.table->item(row, column)->text();
  return cells;
}

}  // namespace consulta::testing
