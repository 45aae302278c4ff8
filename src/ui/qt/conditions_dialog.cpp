#include "ui/qt/conditions_dialog.h"

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QListView>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QTreeView>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <vector>

#include "common/codepage.h"
#include "common/paths.h"
#include "common/text_utils.h"
#include "dialog/form_yslbnk.h"
#include "ui/model/conditions_captions.h"
#include "ui/model/control_texts.h"

namespace sirta {
namespace {

QString ToQt(const Cp1251String& text) { return QString::fromUtf8(AnsiToUtf8(text)); }
Cp1251String FromQt(const QString& text) { return Utf8ToAnsi(text.toUtf8().toStdString()); }
QString Utf8(const char* text) { return QString::fromUtf8(text); }

namespace captions = conditions_captions;
// A caption with its Alt+letter marked, the same letter as on Windows.
QString Accelerated(const Cp1251String& caption) { return ToQt(AcceleratedCaption(caption)); }
QString Accelerated(const char* utf8) { return Accelerated(Win1251(utf8)); }

const QDate kDayZero(1899, 12, 30);
QDate ToQDate(DayNumber day) { return kDayZero.addDays(day); }
DayNumber FromQDate(const QDate& date) { return static_cast<DayNumber>(kDayZero.daysTo(date)); }

QColor ToQColor(const Rgb& colour) { return QColor(colour.red, colour.green, colour.blue); }

// Upper-cased Latin letters, blanks and control characters trimmed: two
// font names that differ only so are the same font.
QString FontKey(const QString& name) {
  QString key = name.trimmed();
  QString result;
  for (QChar c : key) result += (c.unicode() < 128) ? c.toUpper() : c;
  return result;
}

// The role holding the code column of a look-up list's row.
constexpr int kCodeRole = Qt::UserRole + 1;

// A drop-down row of a look-up list: the code in a column as wide as the
// longest code, the name beside it, so that the names start one under another.
class CodeAndNameDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void SetCodeWidth(int width) { codeWidth_ = width; }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QString code = index.data(kCodeRole).toString();
    const QString name = item.text;
    item.text.clear();
    QStyle* style = item.widget ? item.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &item, item.widget);
    const QPalette::ColorRole role =
        (item.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;
    painter->save();
    painter->setPen(item.palette.color(item.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled, role));
    painter->setFont(item.font);
    QRect nameRect = text;
    if (codeWidth_ > 0) {
      painter->drawText(text.adjusted(0, 0, -(text.width() - codeWidth_), 0), Qt::AlignLeft | Qt::AlignVCenter, code);
      nameRect.setLeft(text.left() + codeWidth_);
    }
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, name);
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.rwidth() += codeWidth_;
    return size;
  }

 private:
  int codeWidth_ = 0;
};

// The rows of a look-up list, read from the model only when the drop-down
// draws them: a list as long as the staff opens at once.
class LookupRowsModel : public QAbstractListModel {
 public:
  LookupRowsModel(const TLookupCombo& list, QObject* parent) : QAbstractListModel(parent), list_(list) {}

  // Shows the extent the list now gives; true when its rows changed.
  bool Show(const LookupExtent& extent) {
    const bool changed = !extent.SameRows(extent_);
    if (changed) beginResetModel();
    extent_ = extent;
    if (changed) endResetModel();
    return changed;
  }
  const LookupExtent& Extent() const { return extent_; }

  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(std::min<size_t>(extent_.count, 0x7FFFFFFF));
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || (role != Qt::DisplayRole && role != kCodeRole && role != Qt::EditRole)) return {};
    const LookupRow row = LookupRowAt(list_, extent_, static_cast<size_t>(index.row()));
    return ToQt(role == kCodeRole ? row.code : row.name);
  }

 private:
  const TLookupCombo& list_;
  LookupExtent extent_;
};

// A drop-down that opens as a list below the box, as on Windows, rather
// than as a pop-up over it: the pop-up measures every row to place itself,
// which takes seconds for a list as long as the staff.
class ListDropDownStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returned) const override {
    if (hint == QStyle::SH_ComboBox_Popup) return 0;
    return QProxyStyle::styleHint(hint, option, widget, returned);
  }
};

// Work in the window that may last beyond a blink (a list as long as the
// staff read for the first time, the settings written) shows the wait
// cursor meanwhile.
class BusyCursor {
 public:
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

// A date edit is one Tab stop, like the other edits; its day, month and
// year stay reachable with the arrow keys and the mouse.
class DateEditOneStop : public QDateEdit {
 public:
  using QDateEdit::QDateEdit;

 protected:
  bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

// A page that scrolls only when the window cannot be as tall as the page:
// its size hint is the page's own, not bounded like a scroll area's.
class PageScrollArea : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;
  QSize sizeHint() const override {
    const int frame = 2 * frameWidth();
    return (widget() ? widget()->sizeHint() : QSize()) + QSize(frame, frame);
  }
};

// The width an edit needs to show `text` whole.
int LineEditWidthFor(const QLineEdit& edit, const QString& text) {
  QStyleOptionFrame option;
  option.initFrom(&edit);
  option.lineWidth = edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit) : 0;
  const QMargins margins = edit.textMargins();
  // 2 pixels each side are the edit's own margin; the rest leaves the cursor room.
  const int contents = edit.fontMetrics().horizontalAdvance(text) + 2 * 2 + margins.left() + margins.right() + 6;
  return edit.style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(contents, edit.fontMetrics().height()), &edit)
      .width();
}

// Names a folder's kind in Russian (Qt's own translation leaves "Folder").
class RussianFolderIcons : public QFileIconProvider {
 public:
  QString type(const QFileInfo& info) const override {
    if (info.isDir()) return QString::fromUtf8("Папка");
    return QFileIconProvider::type(info);
  }
};

class ConditionsWindow : public QDialog {
 public:
  explicit ConditionsWindow(TFormYslBnk& form) : form_(form) {
    setObjectName("TFormYslBnk");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // A window of a fixed size has nothing to maximise.
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    Build();
    ApplyFontName();
    Sync();
    FitWidthsToValues();
    FixSize();
    okButton_->setFocus();
    // Leaving a person list greys it: watched on the whole application,
    // since the list's drop-down is a window of its own.
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this,
                          [this](QWidget* old, QWidget* now) { FocusMoved(old, now); });
  }
  // The focus moves while the controls are destroyed: no longer ours to see.
  ~ConditionsWindow() override { QObject::disconnect(focusWatch_); }

  // Shows the model's state: values, lists, visibility, enabled state, colour.
  void Sync() {
    syncing_ = true;
    setWindowTitle(ToQt(form_.Caption));
    if (pages_->currentIndex() != form_.ActivePage) pages_->setCurrentIndex(form_.ActivePage);

    SyncRadio(radioFilSpis_, groupFilSpis_, form_.RadioGroupFilSpis);
    SyncRadio(radioBik_, groupBik_, form_.RadioGroupBik);
    SyncRadio(radioVidNY_, groupVidNY_, form_.RadioGroupVidNY);
    for (auto& binding : lookups_) SyncLookup(binding);
    SyncCombo(comboHalf_, form_.ComboBoxHalf);
    SyncCombo(comboMes_, form_.ComboBoxMes);
    SyncCombo(comboKodIspList_, form_.ComboBoxKodIspList);
    viewGroupYd_->setVisible(form_.BitBtnViewGroupYd.visible);
    viewGroupYd_->setEnabled(form_.BitBtnViewGroupYd.enabled);
    for (auto& binding : edits_) {
      QString text = ToQt(binding.model->text);
      if (binding.widget->text() != text) {
        binding.widget->setText(text);
        // A long value (an account number, a folder) shows its beginning.
        binding.widget->setCursorPosition(0);
      }
    }
    for (auto& binding : dates_)
      if (binding.widget->date() != ToQDate(binding.model->date)) binding.widget->setDate(ToQDate(binding.model->date));
    for (auto& binding : groups_) binding.widget->setVisible(binding.model->visible);
    syncing_ = false;
  }

 private:
  // The list or its own drop-down holds the widget.
  static bool InsideList(QComboBox* list, QWidget* widget) {
    if (!widget) return false;
    if (widget == list || list->isAncestorOf(widget)) return true;
    QWidget* popup = list->view()->window();
    return popup != list->window() && (widget == popup || popup->isAncestorOf(widget));
  }

  // The focus has left a person list when another control of this window
  // takes it: opening the list's drop-down, a message box or another
  // program's window is not leaving it.
  void FocusMoved(QWidget* old, QWidget* now) {
    if (!now || now->window() != this) return;
    if (InsideList(shop_, old) && !InsideList(shop_, now)) {
      form_.DBLooComShopExit();
      Sync();
    } else if (InsideList(spis_, old) && !InsideList(spis_, now)) {
      form_.DBLookComboSpisExit();
      Sync();
    }
  }

  struct LookupBinding {
    QComboBox* widget;
    TLookupCombo* model;
    std::function<void(int)> choose;
    CodeAndNameDelegate* rows;
    LookupRowsModel* shown;
    QStyle* listStyle = nullptr;  // set while the list is long
  };
  struct EditBinding {
    QLineEdit* widget;
    TEdit* model;
  };
  struct DateBinding {
    QDateEdit* widget;
    TDateEdit* model;
  };
  struct GroupBinding {
    QWidget* widget;
    TControl* model;
  };

  void Build() {
    auto* outer = new QVBoxLayout(this);
    pages_ = new QTabWidget(this);
    pages_->setObjectName("PageControl");
    outer->addWidget(pages_, 1);

    BuildConditionsPage();
    BuildRequisitesPage();
    connect(pages_, &QTabWidget::currentChanged, this, [this](int page) {
      if (!syncing_) form_.SelectPage(page);
    });

    // The buttons keep their classic glyphs, like those of the message boxes.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    okButton_ = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), "OK", this);
    okButton_->setObjectName("BitBtnOK");
    okButton_->setDefault(true);
    okButton_->setAutoDefault(true);
    auto* help = new QPushButton(style()->standardIcon(QStyle::SP_DialogHelpButton), Accelerated(captions::kHelpButton), this);
    help->setObjectName("BitBtnHelp");
    help->setAutoDefault(false);
    auto* cancel = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), Accelerated(captions::kStopButton), this);
    cancel->setObjectName("BitBtn3");
    cancel->setAutoDefault(false);
    buttons->addWidget(okButton_);
    buttons->addWidget(help);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    outer->addLayout(buttons);

    connect(okButton_, &QPushButton::clicked, this, [this] {
      if (form_.PressOk()) {
        accept();
      } else {
        Sync();
        FocusOn(form_.ControlToCorrect());
      }
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] { form_.BitBtnHelpClick(); });
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, [this] { form_.BitBtnHelpClick(); });
  }

  QGroupBox* Group(TGroupBox& model, const char* name, QWidget* parent) {
    auto* box = new QGroupBox(Accelerated(model.caption), parent);
    box->setObjectName(name);
    groups_.push_back({box, &model});
    return box;
  }

  QLineEdit* Edit(TEdit& model, const char* name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    if (model.maxLength > 0) edit->setMaxLength(model.maxLength);
    connect(edit, &QLineEdit::textEdited, this, [this, &model](const QString& text) { form_.SetText(model, FromQt(text)); });
    edits_.push_back({edit, &model});
    return edit;
  }

  QDateEdit* DateEdit(TDateEdit& model, const char* name, QWidget* parent) {
    auto* edit = new DateEditOneStop(parent);
    edit->setObjectName(name);
    edit->setDisplayFormat("dd.MM.yyyy");
    edit->setCalendarPopup(true);
    edit->setMinimumDate(QDate(1900, 1, 1));
    edit->setMaximumDate(QDate(9999, 12, 31));
    connect(edit, &QDateEdit::dateChanged, this, [this, &model](const QDate& date) {
      if (!syncing_) form_.SetDate(model, FromQDate(date));
    });
    dates_.push_back({edit, &model});
    return edit;
  }

  QComboBox* Lookup(TLookupCombo& model, const char* name, QWidget* parent, std::function<void(int)> choose) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setMaxVisibleItems(model.dropDownCount);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(12);
    if (model.dropDownWidth > 0) combo->view()->setMinimumWidth(model.dropDownWidth);
    auto* rows = new CodeAndNameDelegate(combo);
    auto* shown = new LookupRowsModel(model, combo);
    combo->setModel(shown);
    // Rows of one height: the drop-down lays out only the rows in sight.
    if (auto* list = qobject_cast<QListView*>(combo->view())) list->setUniformItemSizes(true);
    combo->setItemDelegate(rows);
    connect(combo, &QComboBox::activated, this, [this, choose](int index) {
      BusyCursor busy;
      choose(index);
      Sync();
    });
    lookups_.push_back({combo, &model, std::move(choose), rows, shown, nullptr});
    return combo;
  }

  QComboBox* Combo(TComboBox& model, const char* name, QWidget* parent, std::function<void(int)> select) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setMaxVisibleItems(model.dropDownCount);
    if (model.dropDownWidth > 0) combo->view()->setMinimumWidth(model.dropDownWidth);
    connect(combo, &QComboBox::activated, this, [this, select](int index) {
      select(index);
      Sync();
    });
    return combo;
  }

  QButtonGroup* Radio(TRadioGroup& model, QGroupBox* box, std::vector<QRadioButton*>& buttons,
                      std::function<void(int)> click) {
    auto* group = new QButtonGroup(box);
    const std::vector<Cp1251String> captions = RadioButtonCaptions(form_, model);
    for (size_t i = 0; i < model.items.size(); ++i) {
      auto* button = new QRadioButton(ToQt(captions[i]), box);
      button->setObjectName(box->objectName() + QString::number(i));
      group->addButton(button, static_cast<int>(i));
      buttons.push_back(button);
    }
    connect(group, &QButtonGroup::idClicked, this, [this, click](int id) {
      BusyCursor busy;  // "Только одного" reads the whole staff the first time
      click(id);
      Sync();
    });
    return group;
  }

  QScrollArea* Scrolled(QWidget* page) {
    auto* scroll = new PageScrollArea;
    scroll->setObjectName(page->objectName() + "Scroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // A small screen at a large scale may be narrower than a page too.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidget(page);
    return scroll;
  }

  void BuildConditionsPage() {
    auto* page = new QWidget;
    page->setObjectName("TabSheetConditions");
    pages_->addTab(Scrolled(page), Accelerated(captions::kConditionsPage));
    auto* columns = new QHBoxLayout(page);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left, 3);
    columns->addLayout(right, 2);

    // Выбор лиц
    auto* filSpis = new QGroupBox(Accelerated(form_.RadioGroupFilSpis.caption), page);
    filSpis->setObjectName("RadioGroupFilSpis");
    groupFilSpis_ = filSpis;
    groupFilSpisButtons_ = Radio(form_.RadioGroupFilSpis, filSpis, radioFilSpis_,
                                 [this](int i) { form_.ClickRadioGroupFilSpis(i); });
    auto* filSpisGrid = new QGridLayout(filSpis);
    filSpisGrid->addWidget(radioFilSpis_[0], 0, 0, 1, 2);
    filSpisGrid->addWidget(radioFilSpis_[1], 1, 0);
    shop_ = Lookup(form_.DBLooComShop, "DBLooComShop", filSpis, [this](int i) { form_.ChooseShop(i); });
    filSpisGrid->addWidget(shop_, 1, 1);
    filSpisGrid->addWidget(radioFilSpis_[2], 2, 0);
    spis_ = Lookup(form_.DBLookComboSpis, "DBLookComboSpis", filSpis, [this](int i) { form_.ChoosePerson(i); });
    filSpisGrid->addWidget(spis_, 2, 1);
    filSpisGrid->addWidget(radioFilSpis_[3], 3, 0, 1, 2);
    filSpisGrid->setColumnStretch(1, 1);
    shop_->installEventFilter(this);
    spis_->installEventFilter(this);
    left->addWidget(filSpis);

    // Выбор карточного счета сотрудника
    auto* bik = new QGroupBox(Accelerated(form_.RadioGroupBik.caption), page);
    bik->setObjectName("RadioGroupBik");
    bik->setToolTip(Utf8("Выбора номера карточного счета сотрудника\nиз личной карточки по БИКу банка"));
    groupBik_ = bik;
    Radio(form_.RadioGroupBik, bik, radioBik_, [this](int i) { form_.ClickRadioGroupBik(i); });
    auto* bikGrid = new QGridLayout(bik);
    bikGrid->addWidget(radioBik_[0], 0, 0, 1, 2);
    bikGrid->addWidget(radioBik_[1], 1, 0);
    auto* bikList =
        Lookup(form_.RxDBLookupComboBik, "RxDBLookupComboBik", bik, [this](int i) { form_.ChooseBank(i); });
    bikList->setToolTip(Utf8("Для выбора номера карточки сотрудника по БИКу банка"));
    bikGrid->addWidget(bikList, 1, 1);
    bikGrid->setColumnStretch(1, 1);
    left->addWidget(bik);

    // Суммы
    auto* vidNY = new QGroupBox(Accelerated(form_.RadioGroupVidNY.caption), page);
    vidNY->setObjectName("RadioGroupVidNY");
    groupVidNY_ = vidNY;
    Radio(form_.RadioGroupVidNY, vidNY, radioVidNY_, [this](int i) { form_.ClickRadioGroupVidNY(i); });
    auto* vidGrid = new QGridLayout(vidNY);
    vidGrid->addWidget(radioVidNY_[0], 0, 0);
    comboHalf_ = Combo(form_.ComboBoxHalf, "ComboBoxHalf", vidNY, [this](int i) { form_.SelectComboBoxHalf(i); });
    vidGrid->addWidget(comboHalf_, 0, 1);
    vidGrid->addWidget(radioVidNY_[1], 1, 0);
    vidGrid->addWidget(Lookup(form_.RxDBLoComVidNY, "RxDBLoComVidNY", vidNY, [this](int i) { form_.ChooseVidNY(i); }),
                       1, 1);
    vidGrid->addWidget(radioVidNY_[2], 2, 0);
    viewGroupYd_ = new QToolButton(vidNY);
    viewGroupYd_->setObjectName("BitBtnViewGroupYd");
    viewGroupYd_->setText("...");
    QFont bold = viewGroupYd_->font();
    bold.setBold(true);
    viewGroupYd_->setFont(bold);
    connect(viewGroupYd_, &QToolButton::clicked, this, [this] {
      form_.BitBtnViewGroupYdClick();
      Sync();
    });
    vidGrid->addWidget(viewGroupYd_, 2, 1, Qt::AlignLeft);
    vidGrid->setColumnStretch(1, 1);
    left->addWidget(vidNY);
    left->addStretch(1);

    // Месяц
    auto* mes = Group(form_.GroupBoxMes, "GroupBoxMes", page);
    auto* mesLayout = new QVBoxLayout(mes);
    comboMes_ = Combo(form_.ComboBoxMes, "ComboBoxMes", mes, [this](int i) { form_.SelectComboBoxMes(i); });
    mesLayout->addWidget(comboMes_);
    right->addWidget(mes);

    // Реестр, Платежное поручение
    auto numberAndDate = [&](TGroupBox& model, const char* name, TEdit& number, const char* numberName,
                             TDateEdit& date, const char* dateName) {
      auto* box = Group(model, name, page);
      auto* grid = new QGridLayout(box);
      auto* numberLabel = new QLabel(Utf8(captions::kNumber), box);
      auto* numberEdit = Edit(number, numberName, box);
      numberLabel->setBuddy(numberEdit);
      grid->addWidget(numberLabel, 0, 0);
      grid->addWidget(numberEdit, 0, 1);
      auto* dateLabel = new QLabel(Utf8(captions::kDate), box);
      auto* dateEdit = DateEdit(date, dateName, box);
      dateLabel->setBuddy(dateEdit);
      grid->addWidget(dateLabel, 1, 0);
      grid->addWidget(dateEdit, 1, 1);
      grid->setColumnStretch(1, 1);
      right->addWidget(box);
    };
    numberAndDate(form_.GroupBoxReestr, "GroupBoxReestr", form_.EditNomReestr, "EditNomReestr", form_.DateEditSost,
                  "DateEditSost");
    numberAndDate(form_.GroupBoxPPor, "GroupBoxPPor", form_.EditNomPP, "EditNomPP", form_.DateEditDatePP,
                  "DateEditDatePP");

    // Имя файла
    auto* fileName = Group(form_.GroupBoxFileName, "GroupBoxFileName", page);
    (new QVBoxLayout(fileName))->addWidget(Edit(form_.EditFileBank, "EditFileBank", fileName));
    right->addWidget(fileName);

    // Путь записи файла
    auto* path = Group(form_.GroupBoxPath, "GroupBoxPath", page);
    auto* pathLayout = new QHBoxLayout(path);
    auto* directory = Edit(form_.DirectoryEditBank, "DirectoryEditBank", path);
    auto* browse = new QToolButton(path);
    browse->setObjectName("DirectoryEditBankButton");
    browse->setText("...");
    connect(browse, &QToolButton::clicked, this, [this, directory] {
      QString chosen = ChooseFolder(directory->text());
      if (chosen.isEmpty()) return;
      form_.SetText(form_.DirectoryEditBank, ChosenFolderText(NativePath(FromQt(QDir::toNativeSeparators(chosen)))));
      Sync();
    });
    pathLayout->addWidget(directory, 1);
    pathLayout->addWidget(browse);
    right->addWidget(path);
    right->addStretch(1);
  }

  void BuildRequisitesPage() {
    auto* page = new QWidget;
    page->setObjectName("TabSheetRequisites");
    pages_->addTab(Scrolled(page), Accelerated(captions::kRequisitesPage));
    auto* columns = new QHBoxLayout(page);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);

    auto* sbB = Group(form_.GroupBoxSbB, "GroupBoxSbB", page);
    auto* grid = new QGridLayout(sbB);
    int row = 0;
    auto labelled = [&](const char* caption, QWidget* field) {
      auto* label = new QLabel(Utf8(caption), sbB);
      label->setBuddy(field);
      grid->addWidget(label, row, 0);
      grid->addWidget(field, row, 1);
      ++row;
    };
    labelled(captions::kBankOffice, Edit(form_.EditOtdBank, "EditOtdBank", sbB));
    labelled(captions::kBranchCode, Edit(form_.EditFilBank, "EditFilBank", sbB));
    labelled(captions::kBranchName, Edit(form_.EditNameFilBank, "EditNameFilBank", sbB));
    labelled(captions::kDepositKind, Edit(form_.EditVidVkl, "EditVidVkl", sbB));
    labelled(captions::kContractDate, DateEdit(form_.DateEditDog, "DateEditDog", sbB));
    labelled(captions::kAccountNumber, Edit(form_.EditNomShet, "EditNomShet", sbB));
    labelled(captions::kBik, Edit(form_.EditBIK, "EditBIK", sbB));
    grid->setColumnStretch(1, 1);
    left->addWidget(sbB);
    left->addStretch(1);

    auto* kodFirm = Group(form_.GroupBoxKodFirm, "GroupBoxKodFirm", page);
    (new QVBoxLayout(kodFirm))->addWidget(Edit(form_.EditKodFirm, "EditKodFirm", kodFirm));
    right->addWidget(kodFirm);

    auto* kodFil = Group(form_.GroupBoxKodFil, "GroupBoxKodFil", page);
    (new QVBoxLayout(kodFil))->addWidget(Edit(form_.EditKodFil, "EditKodFil", kodFil));
    right->addWidget(kodFil);

    auto* ispList = Group(form_.GroupBoxKodIspList, "GroupBoxKodIspList", page);
    auto* ispGrid = new QGridLayout(ispList);
    ispGrid->addWidget(new QLabel(Utf8(captions::kDirectionNote), ispList), 0, 0, 1, 3);
    auto* kindLabel = new QLabel(Utf8(captions::kAmountsKind), ispList);
    comboKodIspList_ = Combo(form_.ComboBoxKodIspList, "ComboBoxKodIspList", ispList,
                             [this](int i) { form_.SelectComboBoxKodIspList(i); });
    comboKodIspList_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    comboKodIspList_->setMinimumContentsLength(12);
    kindLabel->setBuddy(comboKodIspList_);
    ispGrid->addWidget(kindLabel, 1, 0);
    ispGrid->addWidget(comboKodIspList_, 1, 1, 1, 2);
    auto* withheldLabel = new QLabel(Utf8(captions::kWithheldKind), ispList);
    auto* withheld = Lookup(form_.RxDBLookupComboIspList, "RxDBLookupComboIspList", ispList,
                            [this](int i) { form_.ChooseIspList(i); });
    withheldLabel->setBuddy(withheld);
    ispGrid->addWidget(withheldLabel, 2, 0);
    ispGrid->addWidget(withheld, 2, 1);
    auto* clear = new QToolButton(ispList);
    clear->setObjectName("SpeedButton1");
    clear->setText(Utf8("×"));
    clear->setToolTip(Utf8("Очистить"));
    connect(clear, &QToolButton::clicked, this, [this] {
      form_.SpeedButton1Click();
      Sync();
    });
    ispGrid->addWidget(clear, 2, 2);
    auto* link = new QLabel(ispList);
    link->setObjectName("LabelOpenInstrWww");
    link->setText(Utf8("<a href=\"#\" style=\"color:#0000ff; text-decoration:underline\">") +
                  Utf8(captions::kInstructionLink) + QStringLiteral("</a>"));
    link->setTextFormat(Qt::RichText);
    link->setCursor(Qt::PointingHandCursor);
    link->setToolTip(Utf8(captions::kInstructionHint));
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(link, &QLabel::linkActivated, this, [this] { form_.LabelOpenInstrWwwClick(); });
    ispGrid->addWidget(link, 3, 0, 1, 3);
    ispGrid->setColumnStretch(1, 1);
    right->addWidget(ispList);
    right->addStretch(1);
  }

  // The configured font name replaces a control's when it names another
  // font; size and style stay. Each control gets it itself: with a skin's
  // style sheet on, the controls no longer follow the dialog's font.
  void ApplyFontName() {
    const QString name = QString::fromStdString(AnsiToUtf8(form_.FontName));
    std::vector<QWidget*> widgets{this};
    for (QWidget* child : findChildren<QWidget*>()) widgets.push_back(child);
    for (QWidget* widget : widgets) {
      QFont font = widget->font();
      if (FontKey(font.family()) == FontKey(name)) continue;
      font.setFamilies({name, font.family()});
      widget->setFont(font);
    }
  }

  // Edits and lists as wide as the values they hold when the dialog opens:
  // an account number or a folder is checked character by character. The
  // account number and the bank code keep room for all their digits. None
  // is wider than the screen; a page wider than the window scrolls.
  void FitWidthsToValues() {
    const int limit = AvailableArea().width() * 3 / 4;
    for (auto& binding : edits_) {
      QString widest = binding.widget->text();
      if (binding.model == &form_.EditNomShet) widest = QString(std::max<int>(widest.size(), 20), QLatin1Char('0'));
      if (binding.model == &form_.EditBIK) widest = QString(std::max<int>(widest.size(), 9), QLatin1Char('0'));
      binding.widget->setMinimumWidth(std::min(limit, LineEditWidthFor(*binding.widget, widest)));
    }
    for (auto& binding : lookups_) {
      // Measuring every row of a list as long as the staff would take seconds.
      if (binding.widget->count() > static_cast<int>(kMeasuredRows)) continue;
      binding.widget->setSizeAdjustPolicy(QComboBox::AdjustToContents);
      binding.widget->setMinimumWidth(std::min(limit, binding.widget->sizeHint().width()));
      binding.widget->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    }
    for (QComboBox* combo : {comboHalf_, comboMes_, comboKodIspList_}) {
      combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
      combo->setMinimumWidth(std::min(limit, combo->sizeHint().width()));
    }
  }

  QRect AvailableArea() const {
    QScreen* shownOn = screen() ? screen() : QApplication::primaryScreen();
    return shownOn ? shownOn->availableGeometry() : QRect(0, 0, 1366, 768);
  }

  // The designed size is 625 x 540; the window grows so that nothing is cut,
  // but never beyond the screen's free area (less the title bar and frame
  // the window manager adds): then the pages scroll, across as well as
  // down, and the buttons stay in view. The variant that hides most groups
  // (the opening of card accounts) is as small as what it shows.
  void FixSize() {
    const QSize designed(625, 540);
    QSize size = form_.GroupBoxMes.visible ? designed.expandedTo(sizeHint()) : sizeHint();
    const QRect area = AvailableArea();
    const QSize room(area.width() - 2 * kWindowFrame, area.height() - TitleBarHeight() - 2 * kWindowFrame);
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    if (size.height() > room.height()) size.rwidth() += scrollBar;
    if (size.width() > room.width()) size.rheight() += scrollBar;
    setFixedSize(size.boundedTo(room));
  }

  // The folder browser in Russian throughout, its columns as wide as what
  // they show.
  QString ChooseFolder(const QString& start) {
    QFileDialog browser(this, Utf8(captions::kFolderBrowserTitle), start);
    browser.setObjectName("FolderBrowser");
    browser.setFileMode(QFileDialog::Directory);
    browser.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    browser.setIconProvider(&folderIcons_);
    browser.setViewMode(QFileDialog::Detail);
    browser.setLabelText(QFileDialog::Accept, Utf8("Выбрать"));
    browser.setLabelText(QFileDialog::Reject, Utf8("Отмена"));
    browser.setLabelText(QFileDialog::LookIn, Utf8("Папка:"));
    browser.setLabelText(QFileDialog::FileName, Utf8("Папка:"));
    browser.setLabelText(QFileDialog::FileType, Utf8("Тип:"));
    auto fitColumns = [&browser] {
      if (auto* view = browser.findChild<QTreeView*>("treeView"))
        for (int column = 0; column < view->header()->count(); ++column) view->resizeColumnToContents(column);
    };
    connect(&browser, &QFileDialog::directoryEntered, &browser, [fitColumns](const QString&) { fitColumns(); });
    if (auto* model = browser.findChild<QFileSystemModel*>())
      connect(model, &QFileSystemModel::directoryLoaded, &browser, [fitColumns](const QString&) { fitColumns(); });
    const QRect area = AvailableArea();
    browser.resize(QSize(760, 480).boundedTo(area.size() - QSize(2 * kWindowFrame, TitleBarHeight() + 2 * kWindowFrame)));
    if (browser.exec() != QDialog::Accepted || browser.selectedFiles().isEmpty()) return QString();
    return browser.selectedFiles().constFirst();
  }

 public:
  // The window manager's title bar, as high as a line of its font and more.
  int TitleBarHeight() const {
    return std::max(style()->pixelMetric(QStyle::PM_TitleBarHeight), fontMetrics().height() + 12);
  }
  // Centred in the screen's free area, title bar included.
  void Centre() {
    const QRect area = AvailableArea();
    const QSize outer = size() + QSize(2 * kWindowFrame, TitleBarHeight() + 2 * kWindowFrame);
    move(area.x() + std::max(0, (area.width() - outer.width()) / 2),
         area.y() + std::max(0, (area.height() - outer.height()) / 2));
  }

 private:
  static constexpr int kWindowFrame = 4;
  // Rows of a look-up list measured for its columns and width.
  static constexpr size_t kMeasuredRows = 5000;

  // Tab enters an option group at its chosen option (the first one when
  // none is chosen), as on Windows; the arrow keys walk the options.
  void SyncRadio(std::vector<QRadioButton*>& buttons, QGroupBox* box, const TRadioGroup& model) {
    box->setVisible(model.visible);
    QButtonGroup* group = buttons.empty() ? nullptr : buttons.front()->group();
    if (group) group->setExclusive(false);
    const int tabStop = model.itemIndex >= 0 && model.itemIndex < static_cast<int>(buttons.size()) ? model.itemIndex : 0;
    for (size_t i = 0; i < buttons.size(); ++i) {
      buttons[i]->setChecked(static_cast<int>(i) == model.itemIndex);
      buttons[i]->setFocusPolicy(static_cast<int>(i) == tabStop ? Qt::StrongFocus : Qt::ClickFocus);
    }
    if (group) group->setExclusive(true);
  }

  // After a check's message the person corrects the control it names.
  void FocusOn(const TControl* control) {
    if (!control) return;
    QWidget* widget = nullptr;
    for (auto& binding : lookups_)
      if (binding.model == control) widget = binding.widget;
    for (auto& binding : edits_)
      if (binding.model == control) widget = binding.widget;
    if (!widget) return;
    for (int page = 0; page < pages_->count(); ++page)
      if (pages_->widget(page)->isAncestorOf(widget) && pages_->currentIndex() != page) pages_->setCurrentIndex(page);
    if (widget->isVisible() && widget->isEnabled()) widget->setFocus(Qt::OtherFocusReason);
  }

  void Colour(QWidget* widget, const Rgb& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, ToQColor(colour));
    palette.setColor(QPalette::Button, ToQColor(colour));
    widget->setPalette(palette);
  }

  // The closed list shows the entry's name, its rows the code beside it.
  void SyncLookup(LookupBinding& binding) {
    const TLookupCombo& model = *binding.model;
    const LookupExtent extent = LookupExtentOf(model);
    if (binding.shown->Show(extent)) {
      // Codes are short and the lists that have them are directories of a
      // few thousand rows at most; the person list has none.
      int codeWidth = 0;
      const QFontMetrics metrics(binding.widget->view()->font());
      for (size_t i = 0; i < extent.count && i < kMeasuredRows; ++i) {
        const LookupRow row = LookupRowAt(model, extent, i);
        if (!row.code.empty()) codeWidth = std::max(codeWidth, metrics.horizontalAdvance(ToQt(row.code) + "  "));
      }
      binding.rows->SetCodeWidth(codeWidth);
    }
    // Only a long list drops as a list: the short ones keep the look.
    const bool long_ = extent.count > kMeasuredRows;
    if (long_ != (binding.listStyle != nullptr)) {
      if (long_) {
        binding.listStyle = new ListDropDownStyle;
        binding.listStyle->setParent(binding.widget);
        binding.widget->setStyle(binding.listStyle);
      } else {
        binding.widget->setStyle(nullptr);
        delete binding.listStyle;
        binding.listStyle = nullptr;
      }
    }
    binding.widget->setCurrentIndex(extent.selected);
    binding.widget->setVisible(model.visible);
    binding.widget->setEnabled(model.enabled);
    Colour(binding.widget, model.colour);
  }

  void SyncCombo(QComboBox* widget, const TComboBox& model) {
    if (widget->count() != static_cast<int>(model.items.size())) {
      widget->clear();
      for (const auto& item : model.items) widget->addItem(ToQt(item));
    }
    widget->setCurrentIndex(model.itemIndex);
    widget->setVisible(model.visible);
    widget->setEnabled(model.enabled);
    if (&model == &form_.ComboBoxHalf) Colour(widget, model.colour);
  }

  TFormYslBnk& form_;
  RussianFolderIcons folderIcons_;
  QMetaObject::Connection focusWatch_;
  bool syncing_ = false;
  QTabWidget* pages_ = nullptr;
  QPushButton* okButton_ = nullptr;
  QGroupBox* groupFilSpis_ = nullptr;
  QGroupBox* groupBik_ = nullptr;
  QGroupBox* groupVidNY_ = nullptr;
  QButtonGroup* groupFilSpisButtons_ = nullptr;
  std::vector<QRadioButton*> radioFilSpis_, radioBik_, radioVidNY_;
  QComboBox* shop_ = nullptr;
  QComboBox* spis_ = nullptr;
  QComboBox* comboHalf_ = nullptr;
  QComboBox* comboMes_ = nullptr;
  QComboBox* comboKodIspList_ = nullptr;
  QToolButton* viewGroupYd_ = nullptr;
  std::vector<LookupBinding> lookups_;
  std::vector<EditBinding> edits_;
  std::vector<DateBinding> dates_;
  std::vector<GroupBinding> groups_;
};

}  // namespace

bool RunQtConditionsDialog(TFormYslBnk& form) {
  ConditionsWindow window(form);
  window.Centre();
  return window.exec() == QDialog::Accepted;
}

}  // namespace sirta
