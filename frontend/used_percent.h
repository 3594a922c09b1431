// The used share of each partition, computed once per drive root for the whole run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TUsedPercentCache {
 public:
  // 0 to 100; a partition whose size cannot be read gives 0, free space that cannot be read 100.
  uint8_t GetDriveUsedPercent(const std::string& root);

 private:
  struct Entry {
    std::string root;
    uint8_t used;
  };
  std::vector<Entry> entries_;
};

// The share itself: 100 less the free hundredths, truncated and held within 0..100.
uint8_t UsedPercent(uint64_t size, int64_t free);
