#pragma once
// The one hash table of the program's large look-ups (the employees' keys
// of the card and questionnaire tables, the ledger's UNICs).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/large_pages.h"

namespace sirta {

// Keys of one width kept in one text and found through an open-addressed
// table of their numbers: no node and no string per key, so that a large
// register is read and searched without an allocation per employee. A key
// of up to eight bytes (a UNIC) is kept in its slot too, so that a look-up
// reads one place of memory rather than the slot and then the key, and its
// hash is one multiplication of those bytes.
class KeyTable {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // Empties the table for keys of `width` bytes; room for `expected` keys is
  // taken at once, so that a table filled in one go is never rehashed.
  void Reset(std::size_t width, std::size_t expected = 0) {
    width_ = width;
    keys_.clear();
    keys_.reserve(expected * width);
    count_ = 0;
    std::size_t slotCount = 1024;
    while (slotCount < 2 * expected) slotCount *= 2;
    slots_.assign(slotCount, Slot{});
  }
  std::size_t Size() const { return count_; }
  std::string_view KeyAt(std::size_t number) const { return std::string_view(keys_).substr(number * width_, width_); }

  // The number of the key, which is added when new (`added` tells).
  std::size_t Insert(std::string_view key, bool& added) {
    const std::uint64_t packed = Packed(key);
    const std::uint32_t hash = Hash(key, packed);
    Slot& slot = slots_[FindSlot(key, hash, packed)];
    if (slot.number != 0) {
      added = false;
      return slot.number - 1;
    }
    added = true;
    const std::size_t number = count_++;
    keys_.append(key);
    slot = {static_cast<std::uint32_t>(number + 1), hash, packed};
    if (count_ * 2 > slots_.size()) Grow();
    return number;
  }
  // The number of the key, or kNone.
  std::size_t Find(std::string_view key) const {
    if (key.size() != width_ || slots_.empty()) return kNone;
    const std::uint64_t packed = Packed(key);
    const Slot& slot = slots_[FindSlot(key, Hash(key, packed), packed)];
    return slot.number == 0 ? kNone : slot.number - 1;
  }

 private:
  // The hash is kept beside the number: a probe reads the key itself only
  // when the hashes agree (and not at all for a key kept in the slot).
  struct Slot {
    std::uint32_t number = 0;  // 0: empty, else the key's number + 1
    std::uint32_t hash = 0;
    std::uint64_t packed = 0;  // the key's bytes, for keys of up to 8 bytes
  };
  // A key kept in its slot is hashed by multiplying its bytes; a longer one
  // byte by byte (FNV-1a).
  std::uint32_t Hash(std::string_view key, std::uint64_t packed) const {
    if (width_ <= 8) {
      const std::uint64_t hash = packed * 0x9E3779B97F4A7C15ull;
      return static_cast<std::uint32_t>(hash ^ (hash >> 32));
    }
    std::uint64_t hash = 14695981039346656037ull;
    for (char c : key) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
  }
  // All keys have the table's width, so the bytes alone tell them apart.
  std::uint64_t Packed(std::string_view key) const {
    if (width_ > 8) return 0;
    std::uint64_t packed = 0;
    for (char c : key) packed = (packed << 8) | static_cast<unsigned char>(c);
    return packed;
  }
  std::size_t FindSlot(std::string_view key, std::uint32_t hash, std::uint64_t packed) const {
    const std::size_t mask = slots_.size() - 1;
    const bool inSlot = width_ <= 8;
    for (std::size_t index = hash & mask;; index = (index + 1) & mask) {
      const Slot& slot = slots_[index];
      if (slot.number == 0) return index;
      if (slot.hash == hash && (inSlot ? slot.packed == packed : KeyAt(slot.number - 1) == key)) return index;
    }
  }
  void Grow() {
    LargeVector<Slot> slots(slots_.size() * 2);
    const std::size_t mask = slots.size() - 1;
    for (const Slot& slot : slots_) {
      if (slot.number == 0) continue;
      std::size_t index = slot.hash & mask;
      while (slots[index].number != 0) index = (index + 1) & mask;
      slots[index] = slot;
    }
    slots_.swap(slots);
  }

  std::size_t width_ = 0;
  std::size_t count_ = 0;
  LargeString keys_;
  LargeVector<Slot> slots_;
};

}  // namespace sirta
