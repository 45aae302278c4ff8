#pragma once
// The window of the accounts the bank would refuse, shown before "Подготовить
// файл с данными?": every employee in a table (surname and name, personnel
// number, account, what is wrong), sorted by any column, saved as a list a
// spreadsheet opens or printed; "Подготовить файл" and "Не готовить" answer
// the question. The same window lists the employees whose entry in the
// exchange file changed after the register was prepared, and asks whether to
// prepare the register again. The window shows the rows in the order given
// here and hands every click on a column title here.
#include <cstddef>
#include <vector>

#include "common/codepage.h"
#include "common/user_interface.h"
#include "reports/prepared_report.h"

namespace sirta {

class WrongAccountsList {
 public:
  enum Column { kName, kTabNumber, kAccount, kProblem, kColumnCount };

  // What the rows are: accounts the bank would refuse, or employees whose
  // data changed after the register was prepared (the last column then says
  // what changed, and the answers are to prepare the register again or to
  // stop without a file).
  enum class Purpose { kWrongAccounts, kChangedData };

  explicit WrongAccountsList(WrongAccounts accounts, Purpose purpose = Purpose::kWrongAccounts);

  Purpose ListPurpose() const { return purpose_; }
  // "Неверные лицевые счета (сотрудников: 17754)" with the count.
  Cp1251String Caption() const;
  // The lines over the table: the remark on the BIK (if any), the heading
  // with the count, the advice.
  Cp1251String Explanation() const;
  // The question the two answer buttons answer, under the table.
  const Cp1251String& Question() const { return accounts_.question; }
  Cp1251String ColumnTitle(int column) const;

  std::size_t RowCount() const { return order_.size(); }
  // A cell of the row shown at this place (the sort applied).
  const Cp1251String& Cell(std::size_t row, int column) const;
  const WrongAccount& Row(std::size_t row) const { return accounts_.rows[order_.at(row)]; }

  // Sorts by the column; the same column again turns the order round. Rows
  // equal in it keep their order; personnel numbers and accounts of digits
  // go by their value, names by the alphabet (Ё beside Е).
  void SortBy(int column);
  int SortColumn() const { return sortColumn_; }  // -1: the order of the selection
  bool Descending() const { return descending_; }

  // The list for a spreadsheet, in the order shown: Windows-1251, fields
  // separated by ";", a title row, CR LF line ends.
  Cp1251String Csv() const;
  // The name the save dialog proposes, "Неверные счета.csv".
  Cp1251String SuggestedFileName() const;
  // The save dialog's title.
  Cp1251String SaveDialogTitle() const;
  // The list as a printed report of A4 pages, in the order shown, for the
  // screen's preview (print, PDF).
  PreparedReport Report() const;

  // The buttons of the window: the answers Yes and No, then save and print.
  Cp1251String PrepareText() const;
  Cp1251String SkipText() const;
  static Cp1251String SaveText() { return Win1251("&Сохранить список…"); }
  static Cp1251String PrintText() { return Win1251("П&ечать"); }

 private:
  WrongAccounts accounts_;
  Purpose purpose_;
  std::vector<std::size_t> order_;
  int sortColumn_ = -1;
  bool descending_ = false;
};

}  // namespace sirta
