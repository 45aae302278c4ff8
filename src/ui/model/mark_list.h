#pragma once
// The marks of a checklist (the deduction kinds of the payroll library's
// choice): the window shows the items and their marks and hands every click
// here; what is marked when the window closes with OK is the answer.
#include <cstddef>
#include <vector>

#include "common/codepage.h"

namespace sirta {

class MarkList {
 public:
  // Marks beyond the items are dropped; items beyond the marks start unmarked.
  MarkList(Cp1251String caption, std::vector<Cp1251String> items, const std::vector<bool>& marked);

  const Cp1251String& Caption() const { return caption_; }
  std::size_t Size() const { return items_.size(); }
  const Cp1251String& Item(std::size_t index) const { return items_.at(index); }
  const std::vector<Cp1251String>& Items() const { return items_; }
  bool IsMarked(std::size_t index) const { return index < marks_.size() && marks_[index]; }
  const std::vector<bool>& Marks() const { return marks_; }
  std::size_t MarkedCount() const;

  // Out-of-range indexes are ignored: a click beside the items marks nothing.
  void SetMarked(std::size_t index, bool marked);
  void Toggle(std::size_t index);
  void MarkAll(bool marked);

  // "Отмечено 2 из 5".
  Cp1251String Summary() const;

 private:
  Cp1251String caption_;
  std::vector<Cp1251String> items_;
  std::vector<bool> marks_;
};

}  // namespace sirta
