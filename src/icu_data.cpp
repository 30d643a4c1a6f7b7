// ICU's data package, empty. The program uses only what libicuuc carries compiled in (character
// properties, case mapping, NFD), never ICU's 30 MB package. With libicuuc linked statically, the
// real package would either grow the binary by 30 MB (libicudata.a) or be copied whole into
// memory at every start (libicudata.so, through a copy relocation). Whatever needs the package
// (collation, break iteration, locale data) fails with an ICU error status; link libicudata in
// place of this file to use it.
#include <unicode/udata.h>
#include <unicode/utypes.h>

#include <cstdint>

namespace quillmap::icu_data {

// The layout ICU checks before it reads a package: a header of 32 bytes, then a table of
// contents that here counts no entries.
struct EmptyPackage {
  std::uint16_t header_size;
  std::uint8_t magic1;
  std::uint8_t magic2;
  UDataInfo info;
  std::uint8_t padding[8];
  std::uint32_t entry_count;
  std::uint32_t reserved;
};
static_assert(sizeof(EmptyPackage) == 40);

}  // namespace quillmap::icu_data

// The name ICU links against for its package (icudt72_dat for ICU 72).
extern "C" {
alignas(16) extern const quillmap::icu_data::EmptyPackage U_ICUDATA_ENTRY_POINT;
alignas(16) const quillmap::icu_data::EmptyPackage U_ICUDATA_ENTRY_POINT = {
    .header_size = 32,
    .magic1 = 0xda,
    .magic2 = 0x27,
    .info = {.size = sizeof(UDataInfo),
             .reservedWord = 0,
             .isBigEndian = U_IS_BIG_ENDIAN,
             .charsetFamily = U_CHARSET_FAMILY,
             .sizeofUChar = U_SIZEOF_UCHAR,
             .reservedByte = 0,
             .dataFormat = {'C', 'm', 'n', 'D'},  // a common data package
             .formatVersion = {1, 0, 0, 0},
             .dataVersion = {0, 0, 0, 0}},
    .padding = {},
    .entry_count = 0,
    .reserved = 0,
};
}
