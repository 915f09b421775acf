#pragma once
// Finds the entry of a keyword table by its keyword (compared with regard
// to case) without walking the table.
#include <cstddef>
#include <string_view>
#include <unordered_map>

template <typename Entry>
class KeywordIndex {
 public:
  // Entries have a `keyword` text; the table outlives the index.
  template <size_t N>
  explicit KeywordIndex(const Entry (&table)[N]) {
    for (const Entry& entry : table) m_Entries.emplace(entry.keyword, &entry);
  }
  // Null for a keyword the table does not hold.
  const Entry* Find(std::string_view keyword) const {
    auto it = m_Entries.find(keyword);
    return it == m_Entries.end() ? nullptr : it->second;
  }

 private:
  std::unordered_map<std::string_view, const Entry*> m_Entries;
};
