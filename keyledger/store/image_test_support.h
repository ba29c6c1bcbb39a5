// Test support: writing an image in the 8.0 or 7.1 layout, to feed the
// readers with the older formats. Each 40-byte set becomes a short set that
// keeps the low 16 bits of the masks.
#pragma once

#include <cstring>
#include <vector>

#include "keyledger/store/image_convert.h"

namespace kex::keyledger::testing {

struct LegacyLayout {
  std::size_t header_size;
  std::size_t record_size;
  int pages;
};

inline LegacyLayout LegacyLayoutOf(StorageVersion v) {
  return v == StorageVersion::k80 ? LegacyLayout{1560, 432, 20} : LegacyLayout{1304, 400, 16};
}

inline void PutShortSet(uint8_t* p, const PrivilegeSet& s) {
  const uint16_t w[4] = {static_cast<uint16_t>(s.camera_mask), s.fn, static_cast<uint16_t>(s.audio_mask), s.fn2};
  std::memcpy(p, w, sizeof(w));
}

// REQUIRES: v is k80 or k71.
inline std::vector<uint8_t> EncodeLegacyImage(StorageVersion v, const StoreImage& image) {
  const LegacyLayout layout = LegacyLayoutOf(v);
  std::vector<uint8_t> out(layout.header_size + image.records.size() * layout.record_size, 0);
  std::memcpy(out.data(), &image.header, 278);
  uint8_t* tpl = out.data() + 278;
  for (int level = 0; level < 4; ++level) {
    for (int page = 0; page < layout.pages; ++page) {
      PutShortSet(tpl, image.header.templates[level].pages[page].defaults);
      PutShortSet(tpl + 8, image.header.templates[level].pages[page].editable);
      tpl += 16;
    }
  }
  for (std::size_t i = 0; i < image.records.size(); ++i) {
    uint8_t* rec = out.data() + layout.header_size + i * layout.record_size;
    std::memcpy(rec, &image.records[i], 272);
    for (int page = 0; page < layout.pages; ++page) PutShortSet(rec + 272 + 8 * page, image.records[i].pages[page]);
  }
  return out;
}

}  // namespace kex::keyledger::testing
