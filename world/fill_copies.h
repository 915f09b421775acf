#pragma once
// An array of trivially copyable records set to one value by copies that
// double in size. A copy per record is a memcpy call, which
// AddressSanitizer checks call by call at many times the cost of the bytes.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

template <typename T>
void FillByDoubling(T* records, size_t count, const T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  if (count == 0) return;
  records[0] = value;
  for (size_t done = 1; done < count;) {
    const size_t n = std::min(done, count - done);
    std::memcpy(static_cast<void*>(records + done), records, n * sizeof(T));
    done += n;
  }
}
