#pragma once
// Finds the entry of a keyword table by its keyword (compared with regard
// to case) without walking the table.
#include <bit>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

// Whether the n bytes at a and b are the same.
inline bool WordScanSameBytes(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// An open table at most a quarter full, hashed on a keyword's length and
// three of its characters: a lookup is a probe or two and one compare, where
// a hash map hashed every byte, divided by a prime and walked a chain for
// each of the hundreds of lines a file holds.
template <typename Entry>
class KeywordIndex {
 public:
  // Entries have a `keyword` text; the table outlives the index. Of entries
  // with the same keyword, the first is found.
  template <size_t N>
  explicit KeywordIndex(const Entry (&table)[N]) : KeywordIndex(std::span<const Entry>(table)) {}
  explicit KeywordIndex(std::span<const Entry> table) : m_Slots(std::bit_ceil(4 * table.size() + 4)) {
    for (const Entry& entry : table) {
      Slot& slot = m_Slots[Position(entry.keyword)];
      if (!slot.entry) slot = {entry.keyword, &entry};
    }
  }
  // Null for a keyword the table does not hold.
  const Entry* Find(std::string_view keyword) const { return m_Slots[Position(keyword)].entry; }

 private:
  struct Slot {
    std::string_view keyword;
    const Entry* entry = nullptr;
  };

  static size_t Hash(std::string_view k) {
    const size_t n = k.size();
    if (n == 0) return 0;
    const auto c = [&k](size_t i) { return static_cast<size_t>(static_cast<unsigned char>(k[i])); };
    return (n * 0x9E3779B1u) ^ (c(0) * 31) ^ (c(n / 2) * 7919) ^ (c(n - 1) * 131071);
  }
  // The keyword's slot, or the empty slot where it would go.
  size_t Position(std::string_view keyword) const {
    const size_t mask = m_Slots.size() - 1;
    for (size_t i = Hash(keyword) & mask;; i = (i + 1) & mask) {
      const Slot& slot = m_Slots[i];
      if (!slot.entry || (slot.keyword.size() == keyword.size() &&
                          WordScanSameBytes(slot.keyword.data(), keyword.data(), keyword.size())))
        return i;
    }
  }

  std::vector<Slot> m_Slots;
};
