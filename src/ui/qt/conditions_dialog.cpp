#include "ui/qt/conditions_dialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <vector>

#include "common/codepage.h"
#include "common/paths.h"
#include "common/text_utils.h"
#include "dialog/form_yslbnk.h"

namespace sirta {
namespace {

QString ToQt(const Cp1251String& text) { return QString::fromUtf8(AnsiToUtf8(text)); }
Cp1251String FromQt(const QString& text) { return Utf8ToAnsi(text.toUtf8().toStdString()); }
QString Utf8(const char* text) { return QString::fromUtf8(text); }

// The dashes of a radio item only kept room for the list lying over its line;
// here the list stands beside the button.
QString RadioCaption(const Cp1251String& item) {
  QString text = ToQt(item);
  text.remove(QLatin1Char('-'));
  return text.simplified();
}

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

class ConditionsWindow : public QDialog {
 public:
  explicit ConditionsWindow(TFormYslBnk& form) : form_(form) {
    setObjectName("TFormYslBnk");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    Build();
    ApplyFontName();
    Sync();
    FixSize();
    okButton_->setFocus();
  }

  // Shows the model's state: values, lists, visibility, enabled state, colour.
  void Sync() {
    syncing_ = true;
    setWindowTitle(ToQt(form_.Caption));
    pages_->setCurrentIndex(form_.ActivePage);

    SyncRadio(radioFilSpis_, groupFilSpis_, form_.RadioGroupFilSpis);
    SyncRadio(radioBik_, groupBik_, form_.RadioGroupBik);
    SyncRadio(radioVidNY_, groupVidNY_, form_.RadioGroupVidNY);
    for (auto& binding : lookups_) SyncLookup(binding);
    SyncCombo(comboHalf_, form_.ComboBoxHalf);
    SyncCombo(comboMes_, form_.ComboBoxMes);
    SyncCombo(comboKodIspList_, form_.ComboBoxKodIspList);
    viewGroupYd_->setVisible(form_.BitBtnViewGroupYd.visible);
    for (auto& binding : edits_) {
      QString text = ToQt(binding.model->text);
      if (binding.widget->text() != text) {
        binding.widget->setText(text);
        // A long value (an account number, a folder) shows its beginning.
        binding.widget->setCursorPosition(0);
      }
    }
    for (auto& binding : dates_) binding.widget->setDate(ToQDate(binding.model->date));
    for (auto& binding : groups_) binding.widget->setVisible(binding.model->visible);
    syncing_ = false;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Leaving a person list greys it at once; a drop-down or another window
    // taking the focus is not leaving it.
    if (event->type() == QEvent::FocusOut) {
      auto reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
        if (watched == shop_) {
          form_.DBLooComShopExit();
          Sync();
        } else if (watched == spis_) {
          form_.DBLookComboSpisExit();
          Sync();
        }
      }
    }
    return QDialog::eventFilter(watched, event);
  }

 private:
  struct LookupBinding {
    QComboBox* widget;
    TLookupCombo* model;
    std::function<void(int)> choose;
    std::vector<Cp1251String> shownItems;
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

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    okButton_ = new QPushButton("OK", this);
    okButton_->setObjectName("BitBtnOK");
    okButton_->setDefault(true);
    okButton_->setAutoDefault(true);
    auto* help = new QPushButton(Utf8("Помощь"), this);
    help->setObjectName("BitBtnHelp");
    help->setAutoDefault(false);
    auto* cancel = new QPushButton(Utf8("Прекратить"), this);
    cancel->setObjectName("BitBtn3");
    cancel->setAutoDefault(false);
    buttons->addWidget(okButton_);
    buttons->addWidget(help);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    outer->addLayout(buttons);

    connect(okButton_, &QPushButton::clicked, this, [this] {
      if (form_.PressOk())
        accept();
      else
        Sync();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] { form_.BitBtnHelpClick(); });
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, [this] { form_.BitBtnHelpClick(); });
  }

  QGroupBox* Group(TGroupBox& model, const char* name, QWidget* parent) {
    auto* box = new QGroupBox(ToQt(model.caption), parent);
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
    auto* edit = new QDateEdit(parent);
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
    connect(combo, &QComboBox::activated, this, [this, choose](int index) {
      choose(index);
      Sync();
    });
    lookups_.push_back({combo, &model, std::move(choose), {}});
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
    for (size_t i = 0; i < model.items.size(); ++i) {
      auto* button = new QRadioButton(RadioCaption(model.items[i]), box);
      button->setObjectName(box->objectName() + QString::number(i));
      group->addButton(button, static_cast<int>(i));
      buttons.push_back(button);
    }
    connect(group, &QButtonGroup::idClicked, this, [this, click](int id) {
      click(id);
      Sync();
    });
    return group;
  }

  void BuildConditionsPage() {
    auto* page = new QWidget;
    page->setObjectName("TabSheetConditions");
    pages_->addTab(page, Utf8("Условия подготовки"));
    auto* columns = new QHBoxLayout(page);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left, 3);
    columns->addLayout(right, 2);

    // Выбор лиц
    auto* filSpis = new QGroupBox(ToQt(form_.RadioGroupFilSpis.caption), page);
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
    auto* bik = new QGroupBox(ToQt(form_.RadioGroupBik.caption), page);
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
    auto* vidNY = new QGroupBox(ToQt(form_.RadioGroupVidNY.caption), page);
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
      auto* numberLabel = new QLabel(Utf8("№"), box);
      auto* numberEdit = Edit(number, numberName, box);
      numberLabel->setBuddy(numberEdit);
      grid->addWidget(numberLabel, 0, 0);
      grid->addWidget(numberEdit, 0, 1);
      auto* dateLabel = new QLabel(Utf8("Дата"), box);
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
      QString chosen = QFileDialog::getExistingDirectory(this, Utf8("Путь записи файла"), directory->text());
      if (chosen.isEmpty()) return;
      std::string native = WithTrailingSeparator(NativePath(FromQt(QDir::toNativeSeparators(chosen))));
      form_.SetText(form_.DirectoryEditBank, native);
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
    pages_->addTab(page, Utf8("Дополнительные реквизиты"));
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
    labelled("Код банка\n(отделения)", Edit(form_.EditOtdBank, "EditOtdBank", sbB));
    labelled("Код филиала", Edit(form_.EditFilBank, "EditFilBank", sbB));
    labelled("Наимен. фил-ла", Edit(form_.EditNameFilBank, "EditNameFilBank", sbB));
    labelled("Вида вклада", Edit(form_.EditVidVkl, "EditVidVkl", sbB));
    labelled("Дата договора", DateEdit(form_.DateEditDog, "DateEditDog", sbB));
    labelled("Номер счета", Edit(form_.EditNomShet, "EditNomShet", sbB));
    labelled("БИК", Edit(form_.EditBIK, "EditBIK", sbB));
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
    ispGrid->addWidget(new QLabel(Utf8("по Указанию ЦБ \n№5286-У от 14.10.2019 "), ispList), 0, 0, 1, 3);
    auto* kindLabel = new QLabel(Utf8("Вид (код)\nсумм"), ispList);
    comboKodIspList_ = Combo(form_.ComboBoxKodIspList, "ComboBoxKodIspList", ispList,
                             [this](int i) { form_.SelectComboBoxKodIspList(i); });
    comboKodIspList_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    comboKodIspList_->setMinimumContentsLength(12);
    kindLabel->setBuddy(comboKodIspList_);
    ispGrid->addWidget(kindLabel, 1, 0);
    ispGrid->addWidget(comboKodIspList_, 1, 1, 1, 2);
    auto* withheldLabel = new QLabel(Utf8("Удержано\nпо исполн.\nлистам"), ispList);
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
    link->setText(Utf8("<a href=\"#\" style=\"color:#0000ff; text-decoration:underline\">Инструкция</a>"));
    link->setTextFormat(Qt::RichText);
    link->setCursor(Qt::PointingHandCursor);
    link->setToolTip(Utf8("Смотреть инструкцию в интернете"));
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(link, &QLabel::linkActivated, this, [this] { form_.LabelOpenInstrWwwClick(); });
    ispGrid->addWidget(link, 3, 0, 1, 3);
    ispGrid->setColumnStretch(1, 1);
    right->addWidget(ispList);
    right->addStretch(1);
  }

  // The configured font name replaces the dialog's when it names another
  // font; size and style stay. Every control follows the dialog's font.
  void ApplyFontName() {
    QFont font = this->font();
    QString name = QString::fromStdString(AnsiToUtf8(form_.FontName));
    if (FontKey(font.family()) != FontKey(name)) {
      font.setFamilies({name, font.family()});
      setFont(font);
    }
  }

  // The designed size is 625 x 540 at 96 dpi; larger fonts and scaling grow
  // it so that no caption is cut.
  void FixSize() {
    double scale = logicalDpiX() / 96.0;
    if (scale < 1.0) scale = 1.0;
    QSize designed(static_cast<int>(625 * scale), static_cast<int>(540 * scale));
    for (int i = 0; i < pages_->count(); ++i) pages_->widget(i)->adjustSize();
    QSize needed = sizeHint();
    setFixedSize(designed.expandedTo(needed));
  }

  void SyncRadio(std::vector<QRadioButton*>& buttons, QGroupBox* box, const TRadioGroup& model) {
    box->setVisible(model.visible);
    QButtonGroup* group = buttons.empty() ? nullptr : buttons.front()->group();
    if (group) group->setExclusive(false);
    for (size_t i = 0; i < buttons.size(); ++i) buttons[i]->setChecked(static_cast<int>(i) == model.itemIndex);
    if (group) group->setExclusive(true);
  }

  void Colour(QWidget* widget, const Rgb& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, ToQColor(colour));
    palette.setColor(QPalette::Button, ToQColor(colour));
    widget->setPalette(palette);
  }

  void SyncLookup(LookupBinding& binding) {
    const TLookupCombo& model = *binding.model;
    std::vector<Cp1251String> shown;
    shown.reserve(model.entries.size());
    for (const auto& entry : model.entries) shown.push_back(entry.listText);
    if (shown != binding.shownItems) {
      binding.widget->clear();
      for (const auto& text : shown) binding.widget->addItem(ToQt(text));
      binding.shownItems = std::move(shown);
    }
    binding.widget->setCurrentIndex(model.selected);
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
  if (QScreen* screen = QApplication::primaryScreen()) {
    QRect area = screen->availableGeometry();
    window.move(area.center() - window.rect().center());
  }
  return window.exec() == QDialog::Accepted;
}

}  // namespace sirta
