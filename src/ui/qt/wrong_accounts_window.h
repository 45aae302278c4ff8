#pragma once
// The window of the accounts the bank would refuse (see
// ui/model/wrong_accounts_list.h): a table read row by row as it is shown,
// so that a hundred thousand rows open at once, sorted by a click on a
// column's title; "Сохранить список…" (CSV or PDF), "Печать…", and the
// answer to the list's question ("Подготовить файл с данными?" under the
// wrong accounts, "Подготовить реестр заново?" under the changed data).
#include <QDialog>
#include <memory>

#include "common/user_interface.h"
#include "ui/model/wrong_accounts_list.h"

class QLabel;
class QTableView;

namespace sirta {

class WrongAccountsTableModel;

class WrongAccountsWindow : public QDialog {
 public:
  // Object names: the window "WrongAccountsWindow", the table "accounts",
  // the buttons "prepare", "skip", "save", "print"; the explanation
  // "explanation", the question "question".
  explicit WrongAccountsWindow(const WrongAccounts& accounts, QWidget* parent = nullptr,
                               WrongAccountsList::Purpose purpose = WrongAccountsList::Purpose::kWrongAccounts);
  ~WrongAccountsWindow() override;

  const WrongAccountsList& List() const { return list_; }
  // Writes the list: a CSV file, or a PDF when the name ends with ".pdf".
  // The path is Windows-1251. Shows what went wrong; true when written.
  bool SaveTo(const std::string& path);

 private:
  void SaveList();
  void PrintList();

  WrongAccountsList list_;
  std::unique_ptr<WrongAccountsTableModel> model_;
  QTableView* table_ = nullptr;
  QLabel* saved_ = nullptr;
};

// Shows the window modally; true: "Подготовить файл".
bool AskQtWithWrongAccounts(const WrongAccounts& accounts);
// The same window over the employees whose data changed after the register
// was prepared; true: "Подготовить реестр заново".
bool AskQtToPrepareAgain(const WrongAccounts& changes);

}  // namespace sirta
