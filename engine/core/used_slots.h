#pragma once
// Which slots of a fixed table are in use, so that a walk over the table
// visits only those, still in slot order. A walk reads the set as it goes:
// a slot taken ahead of the walk is visited and one freed before it is
// reached is not, just as in a walk over every slot that checks each.
#include <array>
#include <bit>
#include <cstdint>

template <int32_t kSlots>
class UsedSlots {
 public:
  void Set(int32_t slot, bool used) {
    const int32_t word = slot / 64;
    const uint64_t bit = uint64_t{1} << (slot % 64);
    if (used)
      m_Words[word] |= bit;
    else
      m_Words[word] &= ~bit;
    const uint64_t wordBit = uint64_t{1} << (word % 64);
    if (m_Words[word])
      m_Busy[word / 64] |= wordBit;
    else
      m_Busy[word / 64] &= ~wordBit;
  }
  void Clear() {
    m_Words.fill(0);
    m_Busy.fill(0);
  }
  bool Has(int32_t slot) const { return m_Words[slot / 64] >> (slot % 64) & 1; }

  // The first used slot in [from, end); `end` when there is none.
  int32_t Next(int32_t from, int32_t end) const {
    if (from >= end) return end;
    int32_t word = from / 64;
    uint64_t bits = m_Words[word] & (~uint64_t{0} << (from % 64));
    if (!bits) {
      word = NextBusyWord(word + 1);
      if (word * 64 >= end) return end;
      bits = m_Words[word];
    }
    const int32_t slot = word * 64 + std::countr_zero(bits);
    return slot < end ? slot : end;
  }
  // The last used slot in [first, from]; first - 1 when there is none.
  int32_t Previous(int32_t from, int32_t first) const {
    if (from < first) return first - 1;
    int32_t word = from / 64;
    uint64_t bits = m_Words[word] & (~uint64_t{0} >> (63 - from % 64));
    while (!bits) {
      if (--word < 0 || (word + 1) * 64 <= first) return first - 1;
      bits = m_Words[word];
    }
    const int32_t slot = word * 64 + 63 - std::countl_zero(bits);
    return slot >= first ? slot : first - 1;
  }

  // The used entries of `table` in [first, end), for a range-for.
  template <typename T>
  class Walk {
   public:
    struct Iterator {
      T* table;
      const UsedSlots* slots;
      int32_t slot, end;
      T& operator*() const { return table[slot]; }
      Iterator& operator++() {
        slot = slots->Next(slot + 1, end);
        return *this;
      }
      bool operator!=(const Iterator& other) const { return slot != other.slot; }
    };
    Walk(T* table, const UsedSlots& slots, int32_t first, int32_t end)
        : m_Begin{table, &slots, slots.Next(first, end), end}, m_End{table, &slots, end, end} {}
    Iterator begin() const { return m_Begin; }
    Iterator end() const { return m_End; }

   private:
    Iterator m_Begin, m_End;
  };
  template <typename T>
  Walk<T> Over(T* table, int32_t first = 0, int32_t end = kSlots) const {
    return Walk<T>(table, *this, first, end);
  }

 private:
  static constexpr int32_t kWords = (kSlots + 63) / 64;
  static constexpr int32_t kBusyWords = (kWords + 63) / 64;

  // The first word at or after `from` with a used slot; kWords when none.
  int32_t NextBusyWord(int32_t from) const {
    int32_t busy = from / 64;
    if (busy >= kBusyWords) return kWords;
    uint64_t bits = m_Busy[busy] & (~uint64_t{0} << (from % 64));
    while (!bits) {
      if (++busy >= kBusyWords) return kWords;
      bits = m_Busy[busy];
    }
    return busy * 64 + std::countr_zero(bits);
  }

  std::array<uint64_t, kWords> m_Words{};
  // A bit for each word that holds a used slot: a walk past the last used
  // slot of a table of 11,600 went through its empty words one by one.
  std::array<uint64_t, kBusyWords> m_Busy{};
};
