#include "tables/catalogue.h"

#include "common/paths.h"
#include "settings/startup.h"

namespace sirta {
namespace {

// An index file of the payroll program and the key it builds it with: the
// order stands in for a file whose own header cannot be read.
struct PayrollIndex {
  const char* fileName;
  const char* key;
};

// Index files that exist are opened in the order given; missing ones are skipped.
void OpenExistingIndexes(Table& table, std::initializer_list<PayrollIndex> indexes) {
  for (const PayrollIndex& index : indexes)
    if (FileExists(WithTrailingSeparator(table.Directory()) + index.fileName)) table.OpenIndex(index.fileName, index.key);
}

bool IndexExists(const Table& table, const char* fileName) {
  return FileExists(WithTrailingSeparator(table.Directory()) + fileName);
}

}  // namespace

TDModSpis::TDModSpis(AppContext& context) : context_(context) {
  ComputeYearDir(context_);
  const StartupValues& v = context_.values;
  const std::string work = v.ProgramDir + v.FirmDir + "work\\";

  ApTSpis.SetFileName("SPIS.DBF");
  ApTSpis.SetDirectory(v.ProgramDir + v.YearDir);
  ApTSpis.beforeOpen = [this](Table& table) {
    table.SetDirectory(context_.values.ProgramDir + context_.values.YearDir);
  };
  // The bank file must never skip or repeat an employee because the payroll
  // program's index is out of date or damaged: such an index is checked and
  // stood in for (Table::onIndexDisagrees), and the user told once.
  ApTSpis.onIndexDisagrees = [this](const std::string& indexPath) {
    if (!warnedIndexes_.insert(indexPath).second || !context_.ui) return;
    context_.ui->ShowMessage(
        Win1251("Индексный файл ") + PathText1251(indexPath) + Win1251(" не соответствует таблице сотрудников ") +
            PathText1251(ApTSpis.FilePath()) +
            Win1251(" (устарел или поврежден). Сотрудники взяты в порядке, вычисленном по самой таблице; "
                    "индексный файл не изменен. Переиндексируйте таблицы в программе расчета зарплаты."),
        Cp1251String(), MessageKind::Warning);
  };
  ApTSpis.afterOpen = [](Table& table) {
    table.SetTranslation(true);
    table.CloseAllIndexes();
    table.Refresh();
    // The payroll program keeps these in lower case; found whatever their case.
    OpenExistingIndexes(table, {{"spis_fio.ntx", "UPPER(SURNAME+NAME+PATRON)"},
                                {"spis_otf.ntx", "SHOP+UPPER(SURNAME)"},
                                {"spis_uni.ntx", "UNIC"}});
    table.SetOrder(1);
  };

  ApTExtSpis.SetFileName("EXT_SPIS.DBF");
  ApTExtSpis.SetDirectory(v.ProgramDir + v.YearDir);
  // The card and questionnaire look-ups find an employee's record by one
  // walk of the table itself, never through these indexes: a damaged one is
  // no reason to stop, only to tell once (a stale one is not even read).
  ApTExtSpis.onIndexDisagrees = [this](const std::string& indexPath) { WarnDamagedIndex(ApTExtSpis, indexPath); };
  ApTExtSpis.compareIndexWithTable = false;
  ApTExtSpis.afterOpen = [](Table& table) {
    table.SetTranslation(true);
    table.Refresh();
    table.CloseAllIndexes();
    OpenExistingIndexes(table, {{"ext_spis.ntx", "UNIC"}});
    table.SetOrder(1);
  };

  ApTFirma.SetFileName("FIRMA.DBF");
  ApTFirma.SetDirectory(work);
  ApTFirma.afterOpen = [](Table& table) {
    table.SetTranslation(true);
    table.Refresh();
  };

  ApTShop.SetFileName("SHOP.DBF");
  ApTShop.SetDirectory(work);
  ApTShop.afterOpen = [](Table& table) {
    table.SetTranslation(true);
    table.CloseAllIndexes();
    table.Refresh();
    OpenExistingIndexes(table, {{"SHOP.NTX", ""}});
    table.SetOrder(1);
  };

  ApTSprYder.SetFileName("SPR_YDER.DBF");
  ApTSprYder.SetDirectory(work);
  ApTSprYder.SetReadOnly(false);
  ApTSprYder.afterOpen = [](Table& table) {
    table.SetTranslation(true);
    table.Refresh();
    table.CloseAllIndexes();
    if (!IndexExists(table, "spr_yder.ntx")) table.CreateIndex("spr_yder.ntx", "KOD_YDER", false);
    table.CloseAllIndexes();
    if (!IndexExists(table, "yder_ved.ntx")) table.CreateIndex("yder_ved.ntx", "VEDOM", false);
    table.CloseAllIndexes();
    if (!IndexExists(table, "spr_yder_kod.ntx")) table.CreateIndex("spr_yder_kod.ntx", "UPPER(KOD_YDER)", true);
    table.CloseAllIndexes();
    table.OpenIndex("spr_yder.ntx");
    table.OpenIndex("yder_ved.ntx");
    table.OpenIndex("spr_yder_kod.ntx");
    table.SetOrder(1);
  };

  ApTAnk.SetFileName("ANK.DBF");
  ApTAnk.SetDirectory(v.ProgramDir + v.FirmDir + "ank\\");
  ApTAnk.onIndexDisagrees = [this](const std::string& indexPath) { WarnDamagedIndex(ApTAnk, indexPath); };
  ApTAnk.compareIndexWithTable = false;
  ApTAnk.afterOpen = [](Table& table) {
    table.SetTranslation(true);
    table.Refresh();
    table.CloseAllIndexes();
    OpenExistingIndexes(table, {{"ank.ntx", "UNIC"}});
    table.SetOrder(1);
  };

  ApTBik.SetFileName("BIK.DBF");
  ApTBik.SetReadOnly(false);
  ApTBik.beforeOpen = [this](Table& table) {
    table.SetDirectory(context_.values.ProgramDir + "kladr\\");
  };
  ApTBik.afterOpen = [](Table& table) {
    table.SetTranslation(true);
    table.CloseAllIndexes();
    table.Refresh();
    if (IndexExists(table, "BIK.NTX")) table.OpenIndex("BIK.NTX");
    else table.CreateIndex("BIK.NTX", "KOD", false);
    table.SetOrder(1);
  };
}

void TDModSpis::WarnDamagedIndex(const Table& table, const std::string& indexPath) {
  if (!warnedIndexes_.insert(indexPath).second || !context_.ui) return;
  context_.ui->ShowMessage(Win1251("Индексный файл ") + PathText1251(indexPath) + Win1251(" таблицы ") +
                               PathText1251(table.FilePath()) +
                               Win1251(" поврежден. Записи найдены по самой таблице; индексный файл не изменен. "
                                       "Переиндексируйте таблицы в программе расчета зарплаты."),
                           Cp1251String(), MessageKind::Warning);
}

Table* TDModSpis::TableByName(const std::string& componentName) {
  for (Table* table : {&ApTSpis, &ApTExtSpis, &ApTFirma, &ApTShop, &ApTSprYder, &ApTAnk, &ApTBik})
    if (table->ComponentName() == componentName) return table;
  return nullptr;
}

}  // namespace sirta
