#pragma once
// The conditions dialog's captions that the form's model does not hold (the
// pages, the labels beside the edits, the buttons under the pages), UTF-8,
// written once for every window layer. The group boxes and radio items take
// their captions from the model itself.
namespace sirta::conditions_captions {

inline constexpr const char* kConditionsPage = "Условия подготовки";
inline constexpr const char* kRequisitesPage = "Дополнительные реквизиты";
inline constexpr const char* kHelpButton = "Помощь";
inline constexpr const char* kStopButton = "Прекратить";

// Beside the number and the date of the register and of the payment order.
inline constexpr const char* kNumber = "№";
inline constexpr const char* kDate = "Дата";

// Beside the bank's requisites, top down: the bank office's code, the branch
// code, the branch name, the kind of deposit, the contract's date, the
// account number and the BIK.
inline constexpr const char* kBankOffice = "Код банка\n(отделения)";
inline constexpr const char* kBranchCode = "Код филиала";
inline constexpr const char* kBranchName = "Наимен. фил-ла";
inline constexpr const char* kDepositKind = "Вида вклада";
inline constexpr const char* kContractDate = "Дата договора";
inline constexpr const char* kAccountNumber = "Номер счета";
inline constexpr const char* kBik = "БИК";

// In the group "Информирование": the note on the central bank's direction
// (each line keeps its trailing blank), the labels of the amounts' kind and
// of the deduction kind, and the link to the instruction with its hint.
inline constexpr const char* kDirectionNote = "по Указанию ЦБ \n№5286-У от 14.10.2019 ";
inline constexpr const char* kAmountsKind = "Вид (код)\nсумм";
inline constexpr const char* kWithheldKind = "Удержано\nпо исполн.\nлистам";
inline constexpr const char* kInstructionLink = "Инструкция";
inline constexpr const char* kInstructionHint = "Смотреть инструкцию в интернете";

// Every label above, each shown once or more on the dialog's pages.
inline constexpr const char* kLabels[] = {kNumber,      kDate,          kBankOffice,   kBranchCode,
                                          kBranchName,  kDepositKind,   kContractDate, kAccountNumber,
                                          kBik,         kDirectionNote, kAmountsKind,  kWithheldKind};

// The title of the folder browser of "Путь записи файла".
inline constexpr const char* kFolderBrowserTitle = "Путь записи файла";

}  // namespace sirta::conditions_captions
