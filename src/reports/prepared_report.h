#pragma once
// A prepared report: its pages (see prepared_page.h for what a page holds
// and prepared_pages.h for where pages are kept) and what is known of the
// document.
#include "reports/prepared_pages.h"

namespace sirta {

class PreparedReport {
 public:
  Cp1251String title;  // the report component's name
  // The document's title and author as a reader shows them ("Реестр № 12
  // ..."); empty: not known.
  Cp1251String documentTitle;
  Cp1251String documentAuthor;
  PreparedPages pages;
  friend bool operator==(const PreparedReport&, const PreparedReport&) = default;
};

}  // namespace sirta
