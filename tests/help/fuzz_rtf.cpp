// libFuzzer target: the RTF reader's core on any bytes. It must return, and
// what it returns must be well-formed: valid UTF-8 text, at least one
// paragraph, no more paragraphs than the input could mark, every link
// pointing at a target; read within limits, the beginning of the whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "help/rtf.h"

namespace {

bool validUtf8(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80           ? 1
                    : (c >> 5) == 0x6  ? 2
                    : (c >> 4) == 0xE  ? 3
                    : (c >> 3) == 0x1E ? 4
                                       : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const kovrin::rtf::Document doc = kovrin::rtf::parse(bytes);
  if (doc.paragraphs.empty() || doc.paragraphs.size() > size + 1) std::abort();
  for (const auto& p : doc.paragraphs)
    for (const auto& r : p.runs)
      if (!validUtf8(r.text) || r.format.link < -1 || r.format.link >= int(doc.links.size()))
        std::abort();
  for (const auto& l : doc.links)
    if (l.empty() || !validUtf8(l)) std::abort();
  for (const auto& f : doc.fonts)
    if (!validUtf8(f.name)) std::abort();
  // Read within limits, the same bytes give the beginning of the whole text,
  // and no more runs and characters than the limits allow.
  const kovrin::rtf::Limits limits{.runs = size % 7 + 1, .characters = size % 61 + 1};
  const kovrin::rtf::Document cut = kovrin::rtf::parse(bytes, limits);
  std::size_t runs = 0;
  std::size_t characters = 0;
  for (const auto& p : cut.paragraphs)
    for (const auto& r : p.runs) {
      ++runs;
      for (const char c : r.text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }
  const std::string whole = kovrin::rtf::plainText(doc);
  const std::string part = kovrin::rtf::plainText(cut);
  if (runs > limits.runs || characters > limits.characters || whole.compare(0, part.size(), part))
    std::abort();
  return 0;
}
