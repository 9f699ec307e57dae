// The "Cotações" group of the settings dialog: what it shows of the saved values, what it
// gives back, where the values are kept, and the ages it refuses under their fields.
#include "store_settings_group.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>

namespace consulta {
namespace {

// reuse_max_age has no surrounding blanks, so a trimmed field can compare equal to it.
QuoteStoreSettings Chosen() {
  QuoteStoreSettings values;
  values.enabled = true;
  values.file = QStringLiteral("/tmp/minhas-cotacoes.sqlite3");
  values.reuse_max_age = QStringLiteral("12h");
  values.contingency = false;
  values.contingency_max_age = QStringLiteral("30m");
  values.retention_days = 90;
  return values;
}

// Compares field by field, so a failure names the field that differs.
void ExpectSameValues(const QuoteStoreSettings& got, const QuoteStoreSettings& expected) {
  EXPECT_EQ(got.enabled, expected.enabled);
  EXPECT_EQ(got.file, expected.file);
  EXPECT_EQ(got.reuse_max_age, expected.reuse_max_age);
  EXPECT_EQ(got.contingency, expected.contingency);
  EXPECT_EQ(got.contingency_max_age, expected.contingency_max_age);
  EXPECT_EQ(got.retention_days, expected.retention_days);
}

TEST(StoreSettingsGroupTest, ShowsTheValuesAndKeepsThemUnderCotacoes) {
  StoreSettingsGroup group(Chosen());
  EXPECT_EQ(group.eArquivo->text(), "/tmp/minhas-cotacoes.sqlite3");
  // sReterDias shows retention_days as a number, not as text.
  EXPECT_EQ(group.sReterDias->value(), 90);
  // Texts typed with blanks around them come back trimmed.
  group.eMaxIdade->setText("  12h ");
  ExpectSameValues(group.Values(), Chosen());

  // The folder and its files are removed when `folder` goes out of scope.
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = folder.filePath("consulta-prazo.conf");
  {
    QSettings settings(path, QSettings::IniFormat);
    SaveQuoteStoreSettings(settings, group.Values());
  }
  QSettings settings(path, QSettings::IniFormat);
  // Each value is kept under the "cotacoes" group under its own key.
  EXPECT_EQ(settings.value("cotacoes/max_idade").toString(), "12h");
  EXPECT_EQ(settings.value("cotacoes/reter_dias").toInt(), 90);
  EXPECT_FALSE(settings.value("cotacoes/contingencia").toBool());
  ExpectSameValues(LoadQuoteStoreSettings(settings), Chosen());

  // Nothing saved: the defaults.
  QSettings empty(folder.filePath("empty.conf"), QSettings::IniFormat);
  // An empty file gives the same values as a default-constructed QuoteStoreSettings.
  ExpectSameValues(LoadQuoteStoreSettings(empty), QuoteStoreSettings{});
}

TEST(StoreSettingsGroupTest, FieldsFollowTheirSwitches) {
  StoreSettingsGroup group(QuoteStoreSettings{});
  // With default values, both age fields start enabled.
  EXPECT_TRUE(group.eMaxIdade->isEnabled());
  EXPECT_TRUE(group.eContingenciaMaxIdade->isEnabled());
  group.cbContingencia->setChecked(false);
  EXPECT_FALSE(group.eContingenciaMaxIdade->isEnabled());
  EXPECT_TRUE(group.eMaxIdade->isEnabled());
  // Switching the store off disables all five fields, including the contingency switch itself.
  group.cbAtivo->setChecked(false);
  for (const QWidget* field :
       {static_cast<QWidget*>(group.eArquivo), static_cast<QWidget*>(group.eMaxIdade),
        static_cast<QWidget*>(group.cbContingencia), static_cast<QWidget*>(group.sReterDias),
        static_cast<QWidget*>(group.eContingenciaMaxIdade)})
    EXPECT_FALSE(field->isEnabled()) << field->objectName().toStdString();
  group.cbAtivo->setChecked(true);
  // The contingency age comes back only when both the store and the contingency are switched on.
  group.cbContingencia->setChecked(true);
  EXPECT_TRUE(group.eContingenciaMaxIdade->isEnabled());
}

TEST(StoreSettingsGroupTest, EveryBadAgeIsToldUnderItsField) {
  const struct {
    bool enabled;
    const char* reuse;
    bool contingency;
    const char* contingency_age;
    bool reuse_told;
    bool contingency_told;
  } cases[] = {
      {true, "", true, "7d", false, false},
      {true, "30m", true, "12h", false, false},
      {true, "12 h", true, "7d", true, false},
      {true, "12h", true, "", false, true},
      {true, "ontem", true, "1 semana", true, true},
      // A switched-off contingency has no age to check, a switched-off store none at all.
      {true, "12h", false, "x", false, false},
      {false, "ontem", true, "x", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.reuse) + " / " + c.contingency_age);
    // A fresh group for each case, so no state from an earlier case leaks into the next.
    StoreSettingsGroup group(QuoteStoreSettings{});
    group.cbAtivo->setChecked(c.enabled);
    group.eMaxIdade->setText(c.reuse);
    group.cbContingencia->setChecked(c.contingency);
    group.eContingenciaMaxIdade->setText(c.contingency_age);
    const QString complaint = group.Complaint();
    const QString reuse = group.ProblemFor(group.eMaxIdade);
    const QString contingency = group.ProblemFor(group.eContingenciaMaxIdade);
    EXPECT_EQ(!reuse.isEmpty(), c.reuse_told) << reuse.toStdString();
    EXPECT_EQ(!contingency.isEmpty(), c.contingency_told) << contingency.toStdString();
    EXPECT_EQ(complaint.isEmpty(), !c.reuse_told && !c.contingency_told);
    // An empty problem is contained in any string, so these checks only apply when a problem was
    // reported.
    EXPECT_TRUE(complaint.contains(reuse));
    EXPECT_TRUE(complaint.contains(contingency));

    // Mended, the problems go.
    group.eMaxIdade->setText("1d");
    group.eContingenciaMaxIdade->setText("1d");
    EXPECT_TRUE(group.Complaint().isEmpty());
    EXPECT_TRUE(group.ProblemFor(group.eMaxIdade).isEmpty());
    EXPECT_TRUE(group.ProblemFor(group.eContingenciaMaxIdade).isEmpty());
  }
}

}  // namespace
}  // namespace consulta
