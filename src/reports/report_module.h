#pragma once
// What the preparation driver needs of the report engine: the two report
// components of TDModRep with their stored templates, the master-data
// source they walk and the store of report variables (AppContext::variables).
#include <functional>
#include <string>

namespace sirta {

class Table;

// frDBDataSetSpis: the master-data source bound to the employee table. The
// engine moves the table to a record, then calls onRecord (the first-record
// and the next-record event alike), then prints the record.
struct MasterDataSource {
  Table* table = nullptr;
  std::function<void()> onRecord;
};

class ReportComponent {
 public:
  virtual ~ReportComponent() = default;
  // Writes the stored template to a file (raises IoError).
  virtual void SaveTemplateToFile(const std::string& path) const = 0;
  // Prepares the report from the stored template: walks the master-data
  // source from its first record.
  virtual void PrepareReport() = 0;
  // Writes the last prepared report in the prepared-report format (raises IoError).
  virtual void SavePreparedReport(const std::string& path) const = 0;
  // The engine's own show operation: prepares again, then shows the modal
  // preview (an unattended run writes the PDF to pdfPathWhenUnattended).
  virtual void ShowReport(const std::string& pdfPathWhenUnattended) = 0;
};

class ReportModule {
 public:
  virtual ~ReportModule() = default;
  virtual ReportComponent& frRepPlBank() = 0;   // register, mode 0
  virtual ReportComponent& frRepForOpen() = 0;  // list for opening accounts, mode 1
};

}  // namespace sirta
