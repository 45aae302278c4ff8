/*
 * Shows a WrongAccountsList in a modal dialog with an explanation, a table, a note about the saved
 * file, a question and four buttons. The table model reads each cell from the list only when the
 * view asks for it, so a long list opens without being copied into Qt. The constructor sizes the
 * columns and the window from the titles and at most the first 200 rows, then centres the window
 * on its screen. Save goes from SaveList (file dialog) to SaveTo, which writes a PDF or a CSV. The
 * two Ask functions return true only when the window was accepted.
 */
#include "ui/qt/wrong_accounts_window.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "common/errors.h"
#include "common/file_utils.h"
#include "ui/qt/report_preview.h"
#include "ui/qt/report_render.h"

namespace sirta {

namespace {

// Every text from the list is Windows-1251; it is turned into UTF-8 before Qt sees it.
QString FromAnsi(const Cp1251String& text) { return QString::fromUtf8(AnsiToUtf8(text)); }

// Long work in the window (a hundred thousand rows sorted, written or
// printed) shows the wait cursor.
struct WaitCursor {
  // The cursor is set in the constructor and restored in the destructor, so an exception leaving
  // the scope (as in SaveTo) still restores it.
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// The table's rows straight from the list, read as the view shows them.
class WrongAccountsTableModel : public QAbstractTableModel {
 public:
  // Keeps a reference to the window's list_, which is declared before model_ and so is built
  // before it and destroyed after it.
  explicit WrongAccountsTableModel(WrongAccountsList& list) : list_(list) {}

  int rowCount(const QModelIndex& parent) const override {
    // A valid parent gets no rows, which keeps the model a flat table.
    return parent.isValid() ? 0 : static_cast<int>(list_.RowCount());
  }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : WrongAccountsList::kColumnCount;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    // A cut cell is read whole from its tip.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
    return FromAnsi(list_.Cell(static_cast<std::size_t>(index.row()), index.column()));
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (role != Qt::DisplayRole) return {};
    // Row numbers start at 1: section 0 shows 1.
    if (orientation == Qt::Vertical) return section + 1;
    return FromAnsi(list_.ColumnTitle(section));
  }
  // The order Qt passes is ignored; SortBy decides the direction itself. The layout signals around
  // it make the view read every row again after the reorder.
  void sort(int column, Qt::SortOrder) override {
    WaitCursor wait;
    emit layoutAboutToBeChanged();
    list_.SortBy(column);
    emit layoutChanged();
  }

 private:
  WrongAccountsList& list_;
};

WrongAccountsWindow::WrongAccountsWindow(const WrongAccounts& accounts, QWidget* parent,
                                         WrongAccountsList::Purpose purpose)
    : QDialog(parent), list_(accounts, purpose), model_(std::make_unique<WrongAccountsTableModel>(list_)) {
  setObjectName(QStringLiteral("WrongAccountsWindow"));
  setWindowTitle(FromAnsi(list_.Caption()));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setSizeGripEnabled(true);
  auto* layout = new QVBoxLayout(this);

  auto* explanation = new QLabel(FromAnsi(list_.Explanation()), this);
  explanation->setObjectName(QStringLiteral("explanation"));
  explanation->setWordWrap(true);
  layout->addWidget(explanation);

  table_ = new QTableView(this);
  table_->setObjectName(QStringLiteral("accounts"));
  table_->setModel(model_.get());
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setWordWrap(false);
  table_->setAlternatingRowColors(true);
  // Rows of one height: the view then never measures the rows it does not show.
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->horizontalHeader()->setSortIndicatorShown(true);
  table_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  // A click on a title sorts by it, again: the other way round.
  connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
    // The table never enables its own sorting, so this click is the only path to sort. The
    // indicator then follows list_.Descending(), which SortBy has just set.
    model_->sort(column, Qt::AscendingOrder);
    table_->horizontalHeader()->setSortIndicator(column,
                                                 list_.Descending() ? Qt::DescendingOrder : Qt::AscendingOrder);
  });
  // Columns as wide as their title and the first rows need: measuring every
  // row of a long list would take seconds.
  const QFontMetrics metrics = table_->fontMetrics();
  // The last column is skipped because it stretches. The width is the title plus 32, widened to
  // any of the first 200 cells plus 16, capped at 40 average characters. Example: a title of 60 px
  // gives 92, a cell of 300 px gives 316, and with 7 px characters the cap makes it 280.
  for (int column = 0; column < WrongAccountsList::kColumnCount - 1; ++column) {
    int width = metrics.horizontalAdvance(FromAnsi(list_.ColumnTitle(column))) + 32;
    for (std::size_t row = 0; row < std::min<std::size_t>(list_.RowCount(), 200); ++row)
      width = std::max(width, metrics.horizontalAdvance(FromAnsi(list_.Cell(row, column))) + 16);
    table_->setColumnWidth(column, std::min(width, metrics.averageCharWidth() * 40));
  }
  layout->addWidget(table_, 1);

  // Hidden until SaveTo succeeds.
  saved_ = new QLabel(this);
  saved_->setObjectName(QStringLiteral("saved"));
  saved_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  saved_->hide();
  layout->addWidget(saved_);

  auto* question = new QLabel(FromAnsi(list_.Question()), this);
  question->setObjectName(QStringLiteral("question"));
  question->setWordWrap(true);
  QFont bold = question->font();
  bold.setBold(true);
  question->setFont(bold);
  question->setVisible(!list_.Question().empty());
  layout->addWidget(question);

  auto* buttons = new QHBoxLayout;
  // Auto-default is off, so Enter never presses the focused button and always goes to prepare, the
  // only default.
  auto add = [&](const Cp1251String& text, const char* name) {
    auto* button = new QPushButton(FromAnsi(text), this);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    buttons->addWidget(button);
    return button;
  };
  QPushButton* save = add(WrongAccountsList::SaveText(), "save");
  QPushButton* print = add(WrongAccountsList::PrintText() + "\x85", "print");
  buttons->addStretch(1);
  QPushButton* prepare = add(list_.PrepareText(), "prepare");
  QPushButton* skip = add(list_.SkipText(), "skip");
  // Enter answers as "Да" did in the box before; Escape and the close box
  // as "Нет".
  prepare->setDefault(true);
  connect(save, &QPushButton::clicked, this, [this] { SaveList(); });
  connect(print, &QPushButton::clicked, this, [this] { PrintList(); });
  // accept and reject set the result of exec, which AskInWindow compares with Accepted.
  connect(prepare, &QPushButton::clicked, this, &QDialog::accept);
  connect(skip, &QPushButton::clicked, this, &QDialog::reject);
  layout->addLayout(buttons);

  // Fits the screen it opens on, whatever its size and scale.
  const QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
  // With no screen found, a fixed rectangle stands in for the available area.
  const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 728);
  // The window's wanted width is the layout margins, the table frame on both sides, the row-number
  // header, a scroll bar and 8 px, plus the fixed columns and the problem column.
  int wanted = layout->contentsMargins().left() + layout->contentsMargins().right() + table_->frameWidth() * 2 +
               table_->verticalHeader()->sizeHint().width() +
               table_->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8;
  for (int column = 0; column < WrongAccountsList::kColumnCount - 1; ++column) wanted += table_->columnWidth(column);
  // What is wrong; what changed names two amounts or two accounts, and the
  // window widens for it as far as the screen lets it.
  int problem = metrics.averageCharWidth() * 40;
  if (list_.ListPurpose() == WrongAccountsList::Purpose::kChangedData)
    for (std::size_t row = 0; row < std::min<std::size_t>(list_.RowCount(), 200); ++row)
      problem = std::max(problem, std::min(metrics.horizontalAdvance(FromAnsi(list_.Cell(row, WrongAccountsList::kProblem))) + 16,
                                           metrics.averageCharWidth() * 72));
  wanted += problem;
  // The frame of the window takes a little beside the client area.
  const int width = std::min(std::max(wanted, minimumSizeHint().width()), available.width() - 16);
  const int height = std::min(metrics.height() * 30, available.height() - 48);
  resize(width, height);
  move(available.left() + (available.width() - width) / 2, available.top() + (available.height() - height) / 2);
  table_->setFocus();
}

// Defined here, where WrongAccountsTableModel is complete, because unique_ptr needs the full type
// to destroy it.
WrongAccountsWindow::~WrongAccountsWindow() = default;

bool WrongAccountsWindow::SaveTo(const std::string& path) {
  try {
    WaitCursor wait;
    // Names shorter than four characters, and endings such as ".Pdf", are written as CSV.
    const bool pdf = path.size() >= 4 && (path.substr(path.size() - 4) == ".pdf" || path.substr(path.size() - 4) == ".PDF");
    if (pdf) WriteReportPdf(list_.Report(), path);
    else WriteFileAtomically(path, list_.Csv());
  } catch (const std::exception& error) {
    QMessageBox::critical(this, windowTitle(),
                          QString::fromUtf8("Список не сохранен в файл %1\n%2")
                              .arg(FromAnsi(path), FromAnsi(error.what())));
    return false;
  }
  saved_->setText(QString::fromUtf8("Список сохранен в файл %1").arg(FromAnsi(path)));
  saved_->show();
  return true;
}

void WrongAccountsWindow::SaveList() {
  const QString csv = QString::fromUtf8("Таблица CSV (*.csv)"), pdf = QString::fromUtf8("Документ PDF (*.pdf)");
  // Preselects CSV; after the dialog closes it holds the filter that was chosen.
  QString filter = csv;
  QString fileName = QFileDialog::getSaveFileName(
      this, FromAnsi(list_.SaveDialogTitle()), QDir::home().filePath(FromAnsi(list_.SuggestedFileName())),
      csv + ";;" + pdf, &filter);
  if (fileName.isEmpty()) return;
  const QString extension = filter == pdf ? QStringLiteral(".pdf") : QStringLiteral(".csv");
  // The chosen filter's extension is added only when the name ends in neither one (ignoring case).
  // Example: "list" with the PDF filter becomes "list.pdf", while "list.csv" stays CSV.
  if (!fileName.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive) &&
      !fileName.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
    fileName += extension;
  // SaveTo shows its own error, so its result is not needed here.
  SaveTo(Utf8ToAnsi(fileName.toUtf8().toStdString()));  // paths are Windows-1251
}

void WrongAccountsWindow::PrintList() {
  QPrinter printer(QPrinter::HighResolution);
  std::unique_ptr<PreparedReport> report;
  {
    WaitCursor wait;
    // The report is built once, before the dialog, so its page count can bound the range. The wait
    // cursor covers only the build, not the dialog.
    report = std::make_unique<PreparedReport>(list_.Report());
  }
  QPrintDialog dialog(&printer, this);
  // Kept at least 1, so an empty report still offers the range 1 to 1.
  dialog.setMinMax(1, std::max(1, static_cast<int>(report->pages.size())));
  if (dialog.exec() != QDialog::Accepted) return;
  // first and last stay 0 unless a page range was chosen in the dialog.
  int first = 0, last = 0;
  if (printer.printRange() == QPrinter::PageRange) {
    first = printer.fromPage();
    last = printer.toPage();
  }
  try {
    WaitCursor wait;
    PrintReport(*report, printer, first, last);
  } catch (const std::exception& error) {
    // A print failure is only reported; nothing is returned.
    QMessageBox::critical(this, windowTitle(), FromAnsi(error.what()));
  }
}

namespace {

bool AskInWindow(const WrongAccounts& rows, WrongAccountsList::Purpose purpose) {
  // The active window may be null; the window then fits the primary screen.
  WrongAccountsWindow window(rows, QApplication::activeWindow(), purpose);
  window.setWindowModality(Qt::ApplicationModal);
  return window.exec() == QDialog::Accepted;
}

}  // namespace

bool AskQtWithWrongAccounts(const WrongAccounts& accounts) {
  return AskInWindow(accounts, WrongAccountsList::Purpose::kWrongAccounts);
}

bool AskQtToPrepareAgain(const WrongAccounts& changes) {
  return AskInWindow(changes, WrongAccountsList::Purpose::kChangedData);
}

}  // namespace sirta
