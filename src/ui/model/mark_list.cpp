/*
 * Keeps a caption, the items and one mark per item. The marks vector always matches the items in
 * size: the constructor copies only as many given marks as there are items, and missing ones start
 * unmarked. SetMarked and Toggle ignore indexes past the end. MarkAll sets every mark, and Summary
 * counts marked items against all items.
 */
#include "ui/model/mark_list.h"

#include <algorithm>
#include <string>

namespace sirta {

MarkList::MarkList(Cp1251String caption, std::vector<Cp1251String> items, const std::vector<bool>& marked)
    : caption_(std::move(caption)), items_(std::move(items)), marks_(items_.size(), false) {
  for (std::size_t i = 0; i < marks_.size() && i < marked.size(); ++i) marks_[i] = marked[i];
}

std::size_t MarkList::MarkedCount() const {
  return static_cast<std::size_t>(std::count(marks_.begin(), marks_.end(), true));
}

void MarkList::SetMarked(std::size_t index, bool marked) {
  if (index < marks_.size()) marks_[index] = marked;
}

void MarkList::Toggle(std::size_t index) {
  if (index < marks_.size()) marks_[index] = !marks_[index];
}

void MarkList::MarkAll(bool marked) { std::fill(marks_.begin(), marks_.end(), marked); }

// E.g. 3 of 10 marked gives "Отмечено 3 из 10".
Cp1251String MarkList::Summary() const {
  return Win1251("Отмечено ") + std::to_string(MarkedCount()) + Win1251(" из ") + std::to_string(Size());
}

}  // namespace sirta
