// The sample installation: an organisation with departments, employees with
// Russian names, addresses, passports, bank cards and questionnaires, and a
// ledger of accruals and deductions. Everything follows from the seed:
// std::mt19937 is the same everywhere, and the distributions are our own
// because the standard ones differ between library versions.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/codepage.h"
#include "common/day_number.h"
#include "sample/dbf_writer.h"
#include "sample/installation.h"
#include "sample/installation_files.h"

namespace sirta::sample {
namespace {

// Deterministic draws from one std::mt19937 stream. Each Below, Between, Chance and Pick takes
// exactly one engine value, and Digits takes one per digit, so the order of calls fixes every
// value drawn after it; inserting or moving a single draw shifts all later values. Below maps a
// 32-bit value x to x*n/2^32: x = 2^31 with n = 100 gives 50.
class Random {
 public:
  explicit Random(std::uint32_t seed) : engine_(seed) {}
  // 0 .. n-1 (n > 0).
  std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>((std::uint64_t{engine_()} * n) >> 32); }
  // Both bounds are included: Between(19, 64) draws Below(46), which gives 0 to 45, and adds 19.
  // high must not be below low.
  int Between(int low, int high) { return low + static_cast<int>(Below(static_cast<std::uint32_t>(high - low + 1))); }
  // Chance(0) never holds and Chance(100) always does, and each still takes one engine value.
  bool Chance(int percent) { return Below(100) < static_cast<std::uint32_t>(percent); }
  // items must hold at least one element, because an index of 0 is read for any size.
  template <class T>
  const T& Pick(const std::vector<T>& items) {
    return items[Below(static_cast<std::uint32_t>(items.size()))];
  }
  // One random decimal digit per position, with leading zeros kept, so Digits(3) may give "007".
  std::string Digits(int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += static_cast<char>('0' + Below(10));
    return s;
  }

 private:
  std::mt19937 engine_;
};

// The source literals are UTF-8, and every text stored in the sample is converted to Windows-1251
// at once.
std::string W(const char* utf8) { return Win1251(utf8); }
std::vector<std::string> W(std::initializer_list<const char*> utf8) {
  std::vector<std::string> out;
  for (const char* s : utf8) out.push_back(Win1251(s));
  return out;
}

// Zero-padded YYYYMMDD, the text form of D fields: March 5, 2010 gives "20100305".
std::string DateText(DayNumber day) {
  CalendarDate d = FromDayNumber(day);
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", d.year, d.month, d.day);
  return buffer;
}

std::string DateText(int year, int month, int day) { return DateText(ToDayNumber(year, month, day)); }

// Kopecks as decimal text: 12345 -> "123.45".
std::string KopecksText(std::int64_t kopecks) {
  // The sign is split off first so that % and / work on a non-negative value: -5 gives "-0.05",
  // and 150 gives "1.50".
  std::string sign = kopecks < 0 ? "-" : "";
  std::int64_t a = kopecks < 0 ? -kopecks : kopecks;
  std::string cents = std::to_string(a % 100);
  if (cents.size() < 2) cents = "0" + cents;
  return sign + std::to_string(a / 100) + "." + cents;
}

// A place of residence: the address texts for SPIS, a range of postal codes that FACE_PI is drawn
// from, the first two digits of passport series issued there, and the town as the questionnaire
// address spells it.
struct Place {
  std::string region, district, town, punkt;
  std::vector<std::string> streets;
  int indexLow, indexHigh;
  std::string passportRegion;  // first two digits of the passport series
  std::string ankTown;         // the town as the questionnaire writes it
};

struct Person {
  std::string surname, name, patron;
};

// Every text of the sample, in Windows-1251, built once.
struct Vocabulary {
  std::vector<std::string> maleSurnames, femaleSurnames, maleNames, femaleNames, malePatrons, femalePatrons;
  std::vector<Place> places;
  std::vector<std::string> shopNames, firmNames, birthRegions, birthDistricts, birthPunkts, issuers;
  std::string moscow, russia, ussr;

  // Built once, through Words(). The lists are indexed in parallel later, so male and female
  // surnames, and male and female patronymics, must keep the same length and order.
  Vocabulary() {
    // Surnames in the male form; the female form follows the Russian rules.
    const std::vector<const char*> surnames = {
        "Иванов", "Смирнов", "Кузнецов", "Попов", "Васильев", "Петров", "Соколов", "Михайлов", "Новиков",
        "Фёдоров", "Морозов", "Волков", "Алексеев", "Лебедев", "Семёнов", "Егоров", "Павлов", "Козлов",
        "Степанов", "Николаев", "Орлов", "Андреев", "Макаров", "Никитин", "Захаров", "Зайцев", "Соловьёв",
        "Борисов", "Яковлев", "Григорьев", "Романов", "Воробьёв", "Сергеев", "Кузьмин", "Фролов", "Александров",
        "Дмитриев", "Королёв", "Гусев", "Киселёв", "Ильин", "Максимов", "Поляков", "Сорокин", "Виноградов",
        "Ковалёв", "Белов", "Медведев", "Антонов", "Тарасов", "Жуков", "Баранов", "Филиппов", "Комаров",
        "Давыдов", "Беляев", "Герасимов", "Богданов", "Осипов", "Сидоров", "Матвеев", "Титов", "Марков",
        "Миронов", "Крылов", "Куликов", "Карпов", "Власов", "Мельников", "Денисов", "Гаврилов", "Тихонов",
        "Казаков", "Афанасьев", "Данилов", "Савельев", "Тимофеев", "Фомин", "Чернов", "Абрамов", "Мартынов",
        "Ефимов", "Федотов", "Щербаков", "Назаров", "Калинин", "Исаев", "Чернышёв", "Быков", "Маслов",
        "Родионов", "Коновалов", "Лазарев", "Воронин", "Климов", "Филатов", "Пономарёв", "Голубев",
        "Кудрявцев", "Петров-Водкин", "Бестужев-Рюмин", "Достоевский", "Вишневский", "Островский",
        "Трубецкой", "Толстой", "Шевченко", "Ковальчук", "Бондаренко", "Лысенко", "Кравчук", "Мельниченко",
        "Гурвич", "Цой", "Ким", "Константинопольский", "Эйхенбаум", "Юдин", "Ёлкин", "Щукин", "Шмидт"};
    // Female forms: -ий and -ой become -ая (Цой excepted), and -ов, -ев, -ёв, -ин and -ын take -а.
    // Any other surname, such as Шевченко or Ким, stays as it is. A double surname changes in both
    // halves, so Петров-Водкин gives Петрова-Водкина.
    for (const char* s : surnames) {
      std::string male = s, female = s;
      auto endsWith = [&](const std::string& end) {
        return male.size() >= end.size() && male.compare(male.size() - end.size(), end.size(), end) == 0;
      };
      if (endsWith("ий")) female = male.substr(0, male.size() - std::string("ий").size()) + "ая";
      else if (endsWith("ой") && male != "Цой") female = male.substr(0, male.size() - std::string("ой").size()) + "ая";
      else if (endsWith("ов") || endsWith("ев") || endsWith("ёв") || endsWith("ин") || endsWith("ын"))
        female = male + "а";
      // Double surnames change both halves.
      if (size_t dash = male.find('-'); dash != std::string::npos && female == male + "а")
        female = male.substr(0, dash) + "а" + male.substr(dash) + "а";
      // Converted only after the endings are compared, because the suffix literals are UTF-8 too.
      maleSurnames.push_back(Win1251(male));
      femaleSurnames.push_back(Win1251(female));
    }
    maleNames = W({"Александр", "Алексей", "Андрей", "Сергей", "Дмитрий", "Иван", "Михаил", "Николай", "Владимир",
                   "Евгений", "Павел", "Игорь", "Олег", "Юрий", "Виктор", "Константин", "Артём", "Максим", "Роман",
                   "Денис", "Илья", "Фёдор", "Пётр", "Григорий", "Эдуард"});
    femaleNames = W({"Елена", "Ольга", "Наталья", "Татьяна", "Ирина", "Светлана", "Анна", "Марина", "Екатерина",
                     "Юлия", "Мария", "Людмила", "Галина", "Надежда", "Оксана", "Валентина", "Дарья", "Анастасия",
                     "Алёна", "Эльвира"});
    const std::vector<std::pair<const char*, const char*>> patrons = {
        {"Александрович", "Александровна"}, {"Алексеевич", "Алексеевна"}, {"Андреевич", "Андреевна"},
        {"Сергеевич", "Сергеевна"},         {"Дмитриевич", "Дмитриевна"}, {"Иванович", "Ивановна"},
        {"Михайлович", "Михайловна"},       {"Николаевич", "Николаевна"}, {"Владимирович", "Владимировна"},
        {"Петрович", "Петровна"},           {"Викторович", "Викторовна"}, {"Юрьевич", "Юрьевна"},
        {"Олегович", "Олеговна"},           {"Геннадьевич", "Геннадьевна"}, {"Борисович", "Борисовна"},
        {"Ильич", "Ильинична"},             {"Кузьмич", "Кузьминична"},   {"Фёдорович", "Фёдоровна"}};
    for (const auto& [male, female] : patrons) {
      malePatrons.push_back(Win1251(male));
      femalePatrons.push_back(Win1251(female));
    }
    // The first two entries are Moscow and take most employees later on. Развилка has an empty
    // name among its streets, so some addresses have no street.
    places = {
        {"77", "", "Москва г", "",
         W({"Ленина ул", "Тверская ул", "Мира пр-кт", "Профсоюзная ул", "Ленинский пр-кт", "Садовая-Кудринская ул",
            "Арбат ул", "Маросейка ул", "Вернадского пр-кт", "Новослободская ул", "Таганская ул", "Бауманская ул"}),
         101000, 129999, "45", "г. Москва"},
        {"77", "Москва г", "Москва г", "", W({"Вешняковская ул", "Ленина ул"}), 101000, 129999, "45",
         "г. Москва"},
        {"50", "Одинцовский р-н", "Одинцово г", "", W({"Ленина ул", "Молодёжная ул", "Можайское ш"}), 143000, 143099,
         "46", "г. Одинцово"},
        {"50", "Красногорский р-н", "Красногорск г", "", W({"Ленина ул", "Железнодорожная ул"}), 143400, 143409, "46",
         "г. Красногорск"},
        {"50", "Мытищинский р-н", "Мытищи г", "", W({"Ленина ул", "Веры Волошиной ул"}), 141000, 141031, "46",
         "г. Мытищи"},
        {"50", "Подольск г", "Подольск г", "", W({"Ленина ул", "Кирова ул"}), 142100, 142119, "46", "г. Подольск"},
        {"50", "Ленинский р-н", "", "Развилка п", W({"Ленина ул", ""}), 142717, 142717, "46", "пос. Развилка"},
        {"50", "Одинцовский р-н", "", "Жаворонки д", W({"Ленина ул", "Лесная ул"}), 143020, 143020, "46",
         "д. Жаворонки"},
        {"78", "", "Санкт-Петербург г", "", W({"Невский пр-кт", "Садовая ул", "Ленина ул"}), 190000, 199999, "40",
         "г. Санкт-Петербург"},
    };
    // Only the texts kept as UTF-8 literals are converted here. The streets already went through
    // W, and passportRegion holds digits only.
    for (auto& place : places) {
      place.region = Win1251(place.region);
      place.district = Win1251(place.district);
      place.town = Win1251(place.town);
      place.punkt = Win1251(place.punkt);
      place.ankTown = Win1251(place.ankTown);
    }
    shopNames = W({"Администрация", "Бухгалтерия", "Производственный цех № 1", "Склад", "Отдел продаж",
                   "Транспортный участок"});
    firmNames = W({"Вектор", "Альфа-Строй", "Северное сияние", "ТехноПром", "Рога и копыта", "Меридиан"});
    birthRegions = W({"Московская обл", "Тульская обл", "Краснодарский край", "Татарстан Респ", "Рязанская обл",
                      "Свердловская обл"});
    birthDistricts = W({"Коломенский р-н", "Алексинский р-н", "Ейский р-н", "Елабужский р-н", "", ""});
    birthPunkts = W({"Коломна г", "Тула г", "Ейск г", "Казань г", "Рязань г", "Екатеринбург г", "Москва г"});
    issuers = W({"ОВД района Хамовники, г. Москвы", "Отделением УФМС России по г. Москве, по району Марьино",
                 "ОВД Одинцовского р-на, Московской обл.", "ТП № 2 ОУФМС России по Московской обл., в г. Мытищи",
                 "ГУ МВД России по г. Москве", "76 отделом милиции Невского р-на, г. Санкт-Петербурга"});
    moscow = W("Москва г");
    russia = W("РОССИЯ");
    ussr = W("СССР");
  }
};

// A function-local static, built on first use and shared by both generators afterwards.
const Vocabulary& Words() {
  static const Vocabulary words;
  return words;
}

// Draws the surname index, the patronymic index and the first name: three values in that order,
// whatever the sex, so men and women consume the stream alike. The same indexes serve both lists
// because the lists are parallel.
Person MakePerson(Random& random, bool man) {
  const Vocabulary& w = Words();
  size_t s = random.Below(static_cast<std::uint32_t>(w.maleSurnames.size()));
  size_t p = random.Below(static_cast<std::uint32_t>(w.malePatrons.size()));
  if (man) return {w.maleSurnames[s], random.Pick(w.maleNames), w.malePatrons[p]};
  return {w.femaleSurnames[s], random.Pick(w.femaleNames), w.femalePatrons[p]};
}

// A 20-digit account with its control digit (position 9) computed with the
// last three digits of the bank's BIK.
std::string Account(Random& random, const std::string& prefix, const std::string& bik) {
  // The prefix, a '0' placeholder and random digits make 20 characters. With the 8-character
  // prefixes used here, the placeholder sits at index 8, the position of the control digit.
  std::string account = prefix + "0" + random.Digits(static_cast<int>(20 - prefix.size() - 1));
  static const int weights[3] = {7, 1, 3};
  // The control sum runs over the last three BIK digits followed by the account, 23 digits in all.
  // The weights 7, 1, 3 repeat, and only the last digit of each product is kept. bik is expected
  // to be the 9-digit code.
  std::string all = bik.substr(6, 3) + account;
  int sum = 0;
  for (size_t i = 0; i < all.size(); ++i) sum += ((all[i] - '0') * weights[i % 3]) % 10;
  // The placeholder counted as 0 in the sum. The digit written is the last digit of three times
  // the sum's last digit: a sum of 117 gives 7 * 3 = 21, so '1'.
  account[8] = static_cast<char>('0' + (sum % 10 * 3) % 10);
  return account;
}

// A few salary accounts mistyped as a person might, so that the check of
// the control digits before the salary file has something to show: one in
// 25 employees has a wrong digit, one in 25 a digit left out. Chosen by the
// employee's number rather than the random stream, which stays as it was.
void MistypeAccount(std::uint64_t index, std::string& account) {
  // Accounts already shorter than 20 digits are left alone. An index of 7 mod 25 raises digit 16
  // by one, with 9 wrapping to 0, so the control digit at index 8 no longer matches; an index of
  // 19 mod 25 deletes that digit, leaving 19.
  if (account.size() != 20) return;
  if (index % 25 == 7) account[15] = account[15] == '9' ? '0' : static_cast<char>(account[15] + 1);
  if (index % 25 == 19) account.erase(15, 1);
}

// A 16-digit card number with its Luhn digit.
std::string CardNumber(Random& random, const std::string& bin) {
  // The BIN and the random digits make 15. The Luhn check doubles every second digit, starting
  // from the rightmost of these 15, because the check digit appended at the end will stand to its
  // right. A doubled digit above 9 loses 9, so 7 becomes 14 - 9 = 5.
  std::string number = bin + random.Digits(static_cast<int>(15 - bin.size()));
  int sum = 0;
  for (size_t i = 0; i < number.size(); ++i) {
    int d = number[number.size() - 1 - i] - '0';
    if (i % 2 == 0) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
    sum += d;
  }
  // (10 - sum % 10) % 10 turns a sum that is already a multiple of ten into the check digit 0, not
  // 10.
  return number + static_cast<char>('0' + (10 - sum % 10) % 10);
}

// A 10-digit organisation INN beginning with 77. The first nine digits are weighted 2, 4, 10, 3,
// 5, 9, 4, 6, 8, and the remainder mod 11 is taken mod 10, so a remainder of 10 gives 0.
std::string Inn10(Random& random) {
  std::string inn = "77" + random.Digits(7);
  static const int weights[9] = {2, 4, 10, 3, 5, 9, 4, 6, 8};
  int sum = 0;
  for (int i = 0; i < 9; ++i) sum += (inn[i] - '0') * weights[i];
  return inn + static_cast<char>('0' + sum % 11 % 10);
}

// A 12-digit personal INN beginning with the region code, which must be two digits. The 11th digit
// checks the first ten, and the 12th checks the first eleven, the 11th included, so the two loops
// must run in this order.
std::string Inn12(Random& random, const std::string& region) {
  std::string inn = region + random.Digits(8);
  static const int w1[10] = {7, 2, 4, 10, 3, 5, 9, 4, 6, 8};
  static const int w2[11] = {3, 7, 2, 4, 10, 3, 5, 9, 4, 6, 8};
  int sum = 0;
  for (int i = 0; i < 10; ++i) sum += (inn[i] - '0') * w1[i];
  inn += static_cast<char>('0' + sum % 11 % 10);
  sum = 0;
  for (int i = 0; i < 11; ++i) sum += (inn[i] - '0') * w2[i];
  return inn + static_cast<char>('0' + sum % 11 % 10);
}

// Pension insurance number "123-456-789 01" with its check number.
std::string Snils(Random& random) {
  // The weights run from 9 down to 1. A sum below 100 is the check number itself. Larger sums are
  // reduced mod 101, with a remainder of 100 giving 00: 250 gives 48, and 100 or 101 give 00.
  std::string d = random.Digits(9);
  int sum = 0;
  for (int i = 0; i < 9; ++i) sum += (d[i] - '0') * (9 - i);
  int check = sum < 100 ? sum : (sum % 101 == 100 ? 0 : sum % 101);
  char tail[16];
  std::snprintf(tail, sizeof tail, "%02d", check);
  return d.substr(0, 3) + "-" + d.substr(3, 3) + "-" + d.substr(6, 3) + " " + tail;
}

// 8 characters of base 36, different for every index below 36^8.
std::string UnicOf(std::uint64_t index, std::uint32_t seed) {
  // The value is an affine map of index modulo 36^8, with an offset that depends on the seed. It
  // is then written as eight base-36 digits, most significant first, so small values get leading
  // zeros. The same index and seed give the same UNIC, which ties one employee's rows in SPIS,
  // EXT_SPIS, ANK and LEDGER together.
  constexpr std::uint64_t kSpace = 2821109907456ULL;  // 36^8
  // The multiplier is prime to 36, so the map index -> value is one to one.
  std::uint64_t value = (index * 2654435761ULL + (seed % 1000003ULL + 1) * 1000000007ULL) % kSpace;
  static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string unic(8, '0');
  for (int i = 7; i >= 0; --i) {
    unic[i] = digits[value % 36];
    value /= 36;
  }
  return unic;
}

struct Bank {
  const char* bik;
  const char* name;
  const char* accountPrefix;
  const char* cardBin;
};

// Order matters. Entry 0 is the salary bank of kSalaryBik; the draws for second and third banks
// pick entries 1 to 3 and 4 to the end; and BIK.DBF lists the banks in this order.
const std::vector<Bank>& Banks() {
  static const std::vector<Bank> banks = {
      {"044525593", "АО \"АЛЬФА-БАНК\"", "40817810", "415428"},
      {"044525225", "ПАО СБЕРБАНК", "40817810", "427638"},
      {"044525187", "Банк ВТБ (ПАО)", "40817810", "410031"},
      {"044525974", "АО \"Тинькофф Банк\"", "40817810", "521324"},
      {"044525700", "АО \"Райффайзенбанк\"", "40817810", "462730"},
      {"044525823", "Банк ГПБ (АО)", "40817810", "427680"},
      {"044030786", "Ф-Л \"САНКТ-ПЕТЕРБУРГСКИЙ\" АО \"АЛЬФА-БАНК\"", "40817810", "415482"},
      {"044525201", "ПАО АКБ \"АВАНГАРД\"", "40817810", "530827"},
  };
  return banks;
}

// The salary bank. MakeSampleBase writes it into the BankAlfa settings, and most employees get it
// as BIK_1.
constexpr const char* kSalaryBik = "044525593";

// One employee's rows, reused from one employee to the next. Make clears it first, so it can be
// filled again after its rows were moved out.
struct EmployeeRecords {
  Row spis;
  bool hasExt = false;
  std::vector<Row> ext;  // a deleted earlier record may come before the live one
  std::vector<Row> ank;
  std::vector<Row> ledger;
};

class EmployeeGenerator {
 public:
  // The stream seed differs from the one in MakeSampleBase, so the employees do not depend on how
  // many values the base drew. The unsigned arithmetic wraps modulo 2^32.
  explicit EmployeeGenerator(const SampleOptions& options) : options_(options), random_(options.seed * 2654435761u + 17) {}

  void Make(std::uint64_t index, EmployeeRecords& out);

 private:
  void Ledger(const std::string& unic, int firstMonth, EmployeeRecords& out);

  // Held by reference, so the options passed in must outlive the generator.
  const SampleOptions& options_;
  Random random_;
};

// Each call continues the same random stream, so employee i depends on every employee before it.
// MakeSampleInstallation and WriteSampleInstallation both call it for 0, 1, 2 and so on with the
// same options, and so they get the same rows.
void EmployeeGenerator::Make(std::uint64_t index, EmployeeRecords& out) {
  const Vocabulary& w = Words();
  Random& r = random_;
  const int year = options_.year;
  out.spis = Row{};
  out.ext.clear();
  out.ank.clear();
  out.ledger.clear();
  auto& s = out.spis.values;

  // The order of the draws below is part of the output: any change reshuffles all later employees.
  const bool man = r.Chance(55);
  Person person = MakePerson(r, man);
  const std::string unic = UnicOf(index, options_.seed);
  s["TAB_N"] = std::to_string(index + 1);
  // Department weights in percent, summing to 100. A draw of 20 passes 8 and then 6 and stops in
  // the third department, so SHOP is "3".
  static const int shopWeights[6] = {8, 6, 40, 12, 20, 14};
  int pick = r.Between(0, 99), shop = 0;
  while (pick >= shopWeights[shop]) pick -= shopWeights[shop++];
  s["SHOP"] = std::to_string(shop + 1);
  s["SURNAME"] = person.surname;
  s["NAME"] = person.name;
  s["PATRON"] = person.patron;
  s["UNIC"] = unic;
  s["MAN"] = man ? "T" : "F";

  // Aged 19 to 64 in the accounting year. Days 1 to 28 keep every month valid.
  const DayNumber born = ToDayNumber(year - r.Between(19, 64), r.Between(1, 12), r.Between(1, 28));
  s["DAT_BORN"] = DateText(born);
  const CalendarDate bornDate = FromDayNumber(born);

  const bool resident = !r.Chance(2);
  // 60 percent live in one of the first two places, both Moscow. The rest draw from all places,
  // Moscow included.
  const Place& place = w.places[r.Chance(60) ? r.Below(2) : r.Below(static_cast<std::uint32_t>(w.places.size()))];
  // Passport issued at 20 or at 45, never after the accounting year.
  int issueAge = year - bornDate.year >= 46 ? 45 : (year - bornDate.year >= 21 ? 20 : 14);
  // The issue age is 14 for employees under 21 in the accounting year. The issue day falls within
  // the first 301 days of the issue year.
  DayNumber issued = ToDayNumber(bornDate.year + issueAge, 1, 1) + r.Between(0, 300);
  const CalendarDate issuedDate = FromDayNumber(issued);
  if (resident) {
    char series[16];
    // The series is the place's passport region followed by the last two digits of the issue year,
    // such as "45 03".
    std::snprintf(series, sizeof series, "%s %02d", place.passportRegion.c_str(), issuedDate.year % 100);
    std::string number = std::to_string(r.Between(100000, 999999));
    s["KOD_DOC"] = "21";
    s["PSP_SERIES"] = series;
    s["PSP_NUMBER"] = number;
    s["PASP"] = std::string(series) + " " + number;
    s["REZIDENT"] = "T";
    s["GRAJD"] = "643";
    s["KOD_STATE"] = "643";
    s["KOD_REGION"] = place.region;
    s["DISTRICT"] = place.district;
    s["TOWN"] = place.town;
    s["PUNKT"] = place.punkt;
    s["STREET"] = r.Pick(place.streets);
    // 5 percent of houses get the letter а after the number.
    s["HOUSE"] = std::to_string(r.Between(1, 120)) + (r.Chance(5) ? W("а") : "");
    if (r.Chance(25)) s["KOR"] = std::to_string(r.Between(1, 5));
    if (r.Chance(85)) s["FLAT"] = std::to_string(r.Between(1, 450));
    // 5 percent have no postal code, and then their questionnaire address starts without one.
    if (!r.Chance(5)) s["FACE_PI"] = std::to_string(r.Between(place.indexLow, place.indexHigh));
    if (r.Chance(70)) s["INN"] = Inn12(r, place.region);
    s["NOM_PF"] = Snils(r);
  } else {
    // A foreign citizen: his own passport, no Russian address.
    s["KOD_DOC"] = "10";
    // Non-residents keep empty address fields and get no INN, no SNILS and no questionnaire
    // further down.
    std::string number = r.Digits(7);
    s["PASP"] = "AB " + number;
    s["PSP_SERIES"] = "AB";
    s["PSP_NUMBER"] = number;
    s["REZIDENT"] = "F";
    s["GRAJD"] = "112";
    s["KOD_STATE"] = "112";
  }
  s["PSP_DATE"] = DateText(issued);
  s["INSERT"] = r.Chance(20) ? "1" : "0";
  s["CHILD"] = std::to_string(r.Chance(60) ? 0 : r.Between(1, 3));
  s["KAT_PF"] = W("НР");
  s["R_KOEF"] = "1.00";
  s["L_MAIN"] = "T";
  // OKATO follows the region code, which is still digits after the conversion.
  s["OKATO"] = place.region == "77" ? "45286575000" : (place.region == "78" ? "40262000000" : "46241501000");

  // Most were hired in earlier years; some during the accounting year,
  // also after the months the ledger is filled for.
  int hireMonth = 0;
  // 15 percent are hired during the accounting year, in any month. A hire month after
  // options.month leaves the employee with no ledger rows.
  if (r.Chance(15)) {
    hireMonth = r.Between(1, 12);
    s["DATA_IN"] = DateText(year, hireMonth, r.Between(1, 28));
  } else {
    s["DATA_IN"] = DateText(year - r.Between(1, 15), r.Between(1, 12), r.Between(1, 28));
  }
  // A deleted SPIS record still gets its card and questionnaire rows, but no ledger.
  const bool deleted = r.Chance(3);
  out.spis.deleted = deleted;

  // Cards and accounts: most at the salary bank, some also elsewhere, a few
  // with no record at all.
  if (!r.Chance(8)) {
    // 8 percent get no EXT_SPIS record. Of the rest, 94 percent are paid at the salary bank and
    // the others at one of the remaining banks.
    const auto& banks = Banks();
    Row ext;
    ext.values["UNIC"] = unic;
    if (r.Chance(94)) {
      ext.values["BIK_1"] = kSalaryBik;
      ext.values["BNK_SCHET"] = Account(r, banks[0].accountPrefix, kSalaryBik);
      ext.values["BNK_CARD"] = CardNumber(r, banks[0].cardBin);
    } else {
      const Bank& other = banks[r.Between(1, static_cast<int>(banks.size()) - 1)];
      ext.values["BIK_1"] = other.bik;
      ext.values["BNK_SCHET"] = Account(r, other.accountPrefix, other.bik);
      ext.values["BNK_CARD"] = CardNumber(r, other.cardBin);
    }
    // Only the first account is mistyped. The deleted copy below gets a fresh account of its own.
    MistypeAccount(index, ext.values["BNK_SCHET"]);
    if (r.Chance(12)) {
      // 12 percent get a second bank among entries 1 to 3. Of those, 30 percent also get a third
      // among entries 4 to the end, so the two extra banks always differ.
      const Bank& second = banks[r.Between(1, 3)];
      ext.values["BIK_2"] = second.bik;
      ext.values["CARD_2"] = Account(r, second.accountPrefix, second.bik);
      if (r.Chance(30)) {
        const Bank& third = banks[r.Between(4, static_cast<int>(banks.size()) - 1)];
        ext.values["BIK_3"] = third.bik;
        ext.values["CARD_3"] = Account(r, third.accountPrefix, third.bik);
      }
    }
    // The deleted copy is pushed before the live record and differs from it only in BNK_SCHET.
    if (r.Chance(2)) {
      // An earlier record of the same employee, since deleted.
      Row old = ext;
      old.deleted = true;
      old.values["BNK_SCHET"] = Account(r, banks[0].accountPrefix, kSalaryBik);
      out.ext.push_back(std::move(old));
    }
    out.ext.push_back(std::move(ext));
  }

  // The questionnaire; some employees never filled one.
  if (resident && !r.Chance(10)) {
    // Only residents get a questionnaire, and 10 percent of them have none.
    Row ank;
    auto& a = ank.values;
    a["UNIC"] = unic;
    // s[] inserts empty entries for an unset FACE_PI, KOR or FLAT, and an empty value is written
    // blank, the same as a missing one. A full address reads like "125009, г. Москва, Тверская ул,
    // д. 7, кв. 12".
    std::string address = s["FACE_PI"].empty() ? "" : s["FACE_PI"] + ", ";
    address += place.ankTown + ", " + s["STREET"] + W(", д. ") + s["HOUSE"];
    if (!s["KOR"].empty()) address += W(", корп. ") + s["KOR"];
    if (!s["FLAT"].empty()) address += W(", кв. ") + s["FLAT"];
    a["FT_ADRESS"] = address;
    a["MBD"] = r.Pick(w.issuers);
    char division[16];
    // The division code is the region, a 0, a dash and three digits, such as "770-045".
    std::snprintf(division, sizeof division, "%s0-%03d", place.region.c_str(), r.Between(1, 120));
    if (!r.Chance(5)) a["PSP_KPDR"] = division;
    // Draws 0 to 7 (80 percent) give a full place of birth, 8 gives the country alone, and 9 gives
    // nothing.
    int birthPlace = r.Between(0, 9);
    if (birthPlace < 8) {
      // Anyone born before 1992 has the USSR as country of birth.
      a["MR_STATE"] = bornDate.year < 1992 ? w.ussr : w.russia;
      size_t region = r.Below(static_cast<std::uint32_t>(w.birthRegions.size()));
      // The payroll program keeps the region of birth in MR_DISTR and the
      // district in MR_REGION; the bank file reads them that way round.
      a["MR_DISTR"] = w.birthRegions[region];
      a["MR_REGION"] = w.birthDistricts[region];
      a["MR_PUNKT"] = w.birthPunkts[region];
    } else if (birthPlace == 8) {
      a["MR_STATE"] = w.russia;  // the country alone
    }
    a["PSP_DATE"] = DateText(issued);
    a["INDEX"] = r.Chance(30) ? "1" : "0";
    out.ank.push_back(std::move(ank));
  }

  // Ledger months start at 1 for those hired before the accounting year, and at the hire month
  // otherwise.
  if (!deleted) Ledger(unic, hireMonth == 0 ? 1 : hireMonth, out);
}

// MONTH and HALF are plain numbers, TYPE is "N" for accruals and "U" for deductions, and SUMMA is
// built from kopecks.
Row LedgerRow(const std::string& unic, int month, int half, const char* type, const std::string& kind,
              std::int64_t kopecks) {
  Row row;
  row.values = {{"UNIC", unic},
                {"MONTH", std::to_string(month)},
                {"HALF", std::to_string(half)},
                {"TYPE", type},
                {"KOD", kind},
                {"SUMMA", KopecksText(kopecks)}};
  return row;
}

// Accruals and deductions of one employee, from the hire month to the
// ledger month: the first half earns half the salary and pays the advance;
// the second half earns the rest and a bonus now and then, withholds the
// income tax, the advance paid, and alimony or writs where due.
void EmployeeGenerator::Ledger(const std::string& unic, int firstMonth, EmployeeRecords& out) {
  // Kind codes converted once, on the first call. The deduction codes match the KOD_YDER values
  // that MakeSampleBase puts into SPR_YDER.
  static const std::string kSalary = W("ОКЛАД"), kBonus = W("ПРЕМИЯ"), kSick = W("БОЛЬН"),
                           kCorrection = W("ПЕРЕРАСЧ"), kTax = W("НДФЛ"), kAlimony = W("АЛИМ"),
                           kWrit = W("ИСПЛ"), kUnion = W("ПРОФ"), kAdvance = W("АВАНС");
  Random& r = random_;
  // The salary is drawn once per employee in steps of 500 roubles. All amounts here are in
  // kopecks.
  const std::int64_t salary = std::int64_t{r.Between(40, 300)} * 50000;  // 20 000 .. 150 000 roubles
  const bool alimony = r.Chance(6), writ = r.Chance(3), unionMember = r.Chance(20);
  const std::int64_t writAmount = std::int64_t{r.Between(10, 100)} * 10000;
  // 13 percent rounded to whole roubles, half up: 1 000 000 kopecks give (13 000 000 + 5 000) / 10
  // 000 = 1 300 roubles, returned as 130 000 kopecks.
  auto tax = [](std::int64_t kopecks) { return (kopecks * 13 + 5000) / 10000 * 100; };  // whole roubles
  // No months at all when the first month lies after options_.month.
  for (int month = firstMonth; month <= options_.month; ++month) {
    const std::int64_t firstHalf = salary / 2;
    const std::int64_t firstTax = tax(firstHalf);
    out.ledger.push_back(LedgerRow(unic, month, 1, "N", kSalary, firstHalf));
    out.ledger.push_back(LedgerRow(unic, month, 1, "U", kTax, firstTax));

    // accrued collects only the second half's accruals, because the first half was taxed on its
    // own.
    std::int64_t accrued = salary - firstHalf;
    out.ledger.push_back(LedgerRow(unic, month, 2, "N", kSalary, salary - firstHalf));
    if (r.Chance(30)) {
      // A bonus of 5 to 30 percent, cut to whole roubles: a salary of 5 000 000 kopecks at 12
      // percent gives 600 000.
      std::int64_t bonus = salary * r.Between(5, 30) / 100 / 100 * 100;
      accrued += bonus;
      out.ledger.push_back(LedgerRow(unic, month, 2, "N", kBonus, bonus));
    }
    if (r.Chance(5)) {
      // Sick pay of 1 000 to 15 000 roubles plus 0 to 99 kopecks, the only accrual with odd
      // kopecks.
      std::int64_t sick = std::int64_t{r.Between(100000, 1500000)} + r.Between(0, 99);
      accrued += sick;
      out.ledger.push_back(LedgerRow(unic, month, 2, "N", kSick, sick));
    }
    if (r.Chance(2)) {
      // A negative recalculation lowers the accrued sum, and so the second tax too.
      std::int64_t correction = -std::int64_t{r.Between(10000, 300000)};
      accrued += correction;
      out.ledger.push_back(LedgerRow(unic, month, 2, "N", kCorrection, correction));
    }
    const std::int64_t secondTax = tax(accrued);
    out.ledger.push_back(LedgerRow(unic, month, 2, "U", kTax, secondTax));
    // The advance withheld equals the first half after its tax, the amount paid out in the middle
    // of the month.
    out.ledger.push_back(LedgerRow(unic, month, 2, "U", kAdvance, firstHalf - firstTax));
    // Net of both taxes, this is the base for alimony of one quarter, rounded down to a kopeck.
    const std::int64_t afterTax = firstHalf + accrued - firstTax - secondTax;
    if (alimony) out.ledger.push_back(LedgerRow(unic, month, 2, "U", kAlimony, afterTax / 4));
    if (writ) out.ledger.push_back(LedgerRow(unic, month, 2, "U", kWrit, writAmount));
    // Union dues are 1 percent of the month's gross, rounded down to a kopeck.
    if (unionMember) out.ledger.push_back(LedgerRow(unic, month, 2, "U", kUnion, (firstHalf + accrued) / 100));
  }
}

// Everything but the employees and their records.
Installation MakeSampleBase(const SampleOptions& options) {
  // Checked before anything is built. Through this function, WriteSampleInstallation also gets
  // these checks before any file is written.
  if (options.year < 1998 || options.year > 2099) throw std::invalid_argument("year must be 1998..2099");
  if (options.month < 1 || options.month > 12) throw std::invalid_argument("month must be 1..12");
  if (options.employees < 0) throw std::invalid_argument("the number of employees must not be negative");
  const Vocabulary& w = Words();
  // A stream of its own, so the organisation does not change with the number of employees.
  Random r(options.seed * 747796405u + 2891336453u);
  Installation inst = MakeEmptyInstallation(options.year);
  const int year = options.year, month = options.month;
  // Every table's header date is the last day of the ledger month: 2010 and 3 give 20100331.
  const int update = year * 10000 + month * 100 + DaysInMonth(year, month);
  for (TableData* t : {&inst.spis, &inst.extSpis, &inst.ledger, &inst.firma, &inst.shop, &inst.sprYder, &inst.ank,
                       &inst.bik})
    t->lastUpdate = update;

  // The firm name is drawn only when none is given, so giving one shifts every later value of this
  // stream, from the director to the account.
  const std::string firmName =
      options.organisation.empty() ? W("ООО \"") + r.Pick(w.firmNames) + "\"" : options.organisation;
  Person director = MakePerson(r, r.Chance(70));
  const std::string inn = Inn10(r);

  inst.programIni.Set("Main", "FontName", "MS Sans Serif");

  IniData& firm = inst.firmIni;
  firm.Set("Firma", "sSurnameRuk", director.surname);
  firm.Set("Firma", "sNameRuk", director.name);
  firm.Set("Firma", "sPatronRuk", director.patron);
  firm.Set("Firma", "sTelBuh", "495" + r.Digits(7));
  // Twelve digits: a 1, two random digits, 77 and seven random digits. The 13th digit is the
  // 12-digit number mod 11, taken mod 10.
  std::string ogrn = "1" + r.Digits(2) + "77" + r.Digits(7);
  {
    std::uint64_t first12 = std::stoull(ogrn);
    ogrn += static_cast<char>('0' + first12 % 11 % 10);
  }
  firm.Set("Firma", "sKodOGRN", ogrn);
  firm.Set("Main", "iLastMes", std::to_string(month));
  firm.Set("Main", "iRaschMes" + std::to_string(year), std::to_string(month));
  firm.Set("Main", "iFilSpis", "3");
  // Stored as the day number of the last day of the ledger month, not as date text.
  firm.Set("Main", "iDateSost", std::to_string(ToDayNumber(year, month, DaysInMonth(year, month))));
  firm.Set("Main", "bFRView", "1");
  firm.Set("Bank", "sNomReestr", "12");
  // IniText replaces the token with the absolute program directory on writing, which points at the
  // exchange directory that WriteInstallation creates.
  firm.Set("Bank", "sPathBank", "%PROGRAMDIR%exchange");
  firm.Set("Bank", "iIspList", "1");
  // Padded with spaces to eight characters, the width of the ledger's KOD field.
  firm.Set("Bank", "sVidIspList", W("АЛИМ    "));
  firm.Set("BankAlfa", "sKodFirm", "K" + r.Digits(3));
  firm.Set("BankAlfa", "sOtdBank", "0000");
  firm.Set("BankAlfa", "sFilBank", "0123");
  firm.Set("BankAlfa", "sBIK", kSalaryBik);
  firm.Set("BankAlfa", "sNameFil", W("АО \"АЛЬФА-БАНК\" г. Москва"));
  firm.Set("BankAlfa", "sNomShet", Account(r, "40702810", kSalaryBik));
  firm.Set("BankAlfa", "iDateDog", std::to_string(ToDayNumber(year - 2, 3, 15)));

  // The reference stays valid because no other row is added to firma while it is being filled.
  Row& f = inst.firma.AddRow();
  f.values = {{"NAME", firmName},
              {"INN", inn},
              {"POST_IDX", "125009"},
              {"ADR", W("г. Москва, Тверская ул, д. 7, корп. 1")},
              {"TELEFON", r.Digits(7)},
              {"SURNAME", director.surname},
              {"NAME2", director.name},
              {"PATRON", director.patron},
              {"KOD_STATE", "643"},
              {"FACE_PI", "125009"},
              {"KOD_REGION", "77"},
              {"TOWN", w.moscow},
              {"STREET", W("Тверская ул")},
              {"HOUSE", "7"},
              {"KOR", "1"},
              {"DOLJ", W("Генеральный директор")},
              {"KOD_GNI", "7710"},
              {"KOD_PRICH", inn.substr(0, 4) + "01001"},
              {"REG_PF", "087-101-" + r.Digits(6)},
              {"FIO_DIR", director.surname + " " + director.name + " " + director.patron},
              {"DOLJ_DIR", W("Генеральный директор")},
              {"OKATO", "45286585000"},
              {"L_KLADR", "T"}};

  // Departments get codes 1 to 6, matching the SHOP values that Make draws.
  for (size_t i = 0; i < w.shopNames.size(); ++i) {
    Row& shop = inst.shop.AddRow();
    shop.values = {{"KOD", std::to_string(i + 1)}, {"NAME", w.shopNames[i]}};
  }
  // A deleted department with code 7, which no employee draws.
  Row& closedShop = inst.shop.AddRow();
  closedShop.values = {{"KOD", "7"}, {"NAME", W("Ликвидированный участок")}};
  closedShop.deleted = true;

  const std::vector<std::pair<const char*, const char*>> kinds = {
      {"НДФЛ", "Налог на доходы физических лиц"}, {"АЛИМ", "Алименты"}, {"ИСПЛ", "Исполнительный лист"},
      {"ПРОФ", "Профсоюзные взносы"},            {"АВАНС", "Аванс"}};
  // VEDOM runs from "01" to "05" in list order.
  int vedom = 1;
  for (const auto& [code, name] : kinds) {
    Row& kind = inst.sprYder.AddRow();
    char v[16];
    std::snprintf(v, sizeof v, "%02d", vedom++);
    kind.values = {{"KOD_YDER", W(code)}, {"NAME", W(name)}, {"VEDOM", v}};
  }

  // KOD_ZATR and KOD_1C stay blank.
  for (const Bank& bank : Banks()) {
    Row& row = inst.bik.AddRow();
    row.values = {{"KOD", bank.bik}, {"NAME", W(bank.name)}};
  }
  return inst;
}

}  // namespace

// Holds every row in memory; WriteSampleInstallation produces the same rows while writing them.
Installation MakeSampleInstallation(const SampleOptions& options) {
  Installation inst = MakeSampleBase(options);
  EmployeeGenerator generator(options);
  EmployeeRecords records;
  for (int i = 0; i < options.employees; ++i) {
    generator.Make(static_cast<std::uint64_t>(i), records);
    // The rows are moved out, and Make clears records at the start of the next call.
    inst.spis.rows.push_back(std::move(records.spis));
    for (auto& row : records.ext) inst.extSpis.rows.push_back(std::move(row));
    for (auto& row : records.ank) inst.ank.rows.push_back(std::move(row));
    for (auto& row : records.ledger) inst.ledger.rows.push_back(std::move(row));
  }
  return inst;
}

// Writes everything except the four employee tables through WriteInstallation, then streams those
// four tables with one employee in memory at a time.
void WriteSampleInstallation(const SampleOptions& options, const std::string& programDir, bool writeIndexes,
                             bool writeSkins) {
  Installation inst = MakeSampleBase(options);
  inst.writeIndexes = writeIndexes;
  inst.writeSkins = writeSkins;
  // The copies keep the structures, names and dates of the four tables; their rows are empty in
  // the base. Clearing the names afterwards makes WriteInstallation skip these tables and their
  // stale indexes.
  const TableData spis = inst.spis, extSpis = inst.extSpis, ank = inst.ank, ledger = inst.ledger;
  inst.spis.fileName.clear();
  inst.extSpis.fileName.clear();
  inst.ank.fileName.clear();
  inst.ledger.fileName.clear();
  WriteInstallation(inst, programDir);

  const InstallationPaths paths = PathsOf(inst, programDir);
  // WriteInstallation skipped these tables, so their old index files are removed here, before the
  // new tables exist.
  RemoveFilesIgnoringCase(paths.yearDir, {"spis_fio.ntx", "spis_otf.ntx", "spis_uni.ntx", "ext_spis.ntx"});
  RemoveFilesIgnoringCase(paths.ankDir, {"ank.ntx"});
  // Each writer puts its table under a temporary name. If an exception leaves this function before
  // Finish, the destructor removes that file, so no partial table replaces an old one.
  DbfWriter spisOut(spis.fields, paths.yearDir + spis.fileName, spis.lastUpdate);
  DbfWriter extOut(extSpis.fields, paths.yearDir + extSpis.fileName, extSpis.lastUpdate);
  DbfWriter ankOut(ank.fields, paths.ankDir + ank.fileName, ank.lastUpdate);
  DbfWriter ledgerOut(ledger.fields, paths.yearDir + ledger.fileName, ledger.lastUpdate);
  EmployeeGenerator generator(options);
  EmployeeRecords records;
  for (int i = 0; i < options.employees; ++i) {
    generator.Make(static_cast<std::uint64_t>(i), records);
    spisOut.Append(records.spis);
    for (const auto& row : records.ext) extOut.Append(row);
    for (const auto& row : records.ank) ankOut.Append(row);
    for (const auto& row : records.ledger) ledgerOut.Append(row);
  }
  // Finish renames each table into place, and the index files below need the finished tables.
  spisOut.Finish();
  extOut.Finish();
  ankOut.Finish();
  ledgerOut.Finish();
  // LEDGER has no index files.
  if (writeIndexes) {
    WriteIndexFiles(paths.yearDir, spis.fileName, inst.spisIndexes);
    WriteIndexFiles(paths.yearDir, extSpis.fileName, inst.extSpisIndexes);
    WriteIndexFiles(paths.ankDir, ank.fileName, inst.ankIndexes);
  }
}

}  // namespace sirta::sample
