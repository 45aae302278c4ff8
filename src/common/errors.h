#pragma once
// Errors are raised, not returned. The text of every error is Windows-1251 and
// is what the top-level handler shows the user.
#include <stdexcept>
#include <string>

namespace sirta {

class SirtaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file or directory could not be read, written, created or changed to.
class IoError : public SirtaError {
 public:
  using SirtaError::SirtaError;
};

// The table engine: a missing or damaged table or index file, an unknown
// field, an expression that is not valid.
class TableError : public SirtaError {
 public:
  using SirtaError::SirtaError;
};

// An amount outside what Money holds; the caller that knows where the
// amount came from says so.
class MoneyOverflow : public SirtaError {
 public:
  using SirtaError::SirtaError;
};

// The person stopped a long piece of work (preparing the report, writing the
// exchange file); the run ends without writing anything more. Not a
// SirtaError: a stop is no fault, and the handlers that add to an error
// where it happened (a field of a report, the ledger) pass it on as it is.
class CancelledError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace sirta
