/*
 * Looks up embedded page files by request path, unpacks them and names their media type. The table
 * is generated data that find reads through a perfect-hash scheme: the path's hash picks a bucket,
 * the bucket's displacement picks a slot.
 */
#include "host/assets.hpp"

#include <array>
#include <utility>

#include <brotli/decode.h>

namespace tevask::assets {

namespace generated {
extern const std::uint64_t kSeed;
extern const std::size_t kBucketCount;
extern const Displacement kDisplacements[];
extern const std::size_t kEntryCount;
extern const Entry kEntries[];
}  // namespace generated

const Entry* find(std::string_view path) {
  using namespace generated;
  // Must come first: slot_of takes a remainder by the entry count, which would divide by zero on
  // an empty table.
  if (kEntryCount == 0) return nullptr;
  auto h = hash(path, kSeed);
  const Entry& candidate =
      kEntries[slot_of(h, kDisplacements[bucket_of(h, kBucketCount)], kEntryCount)];
  // Any path lands on some slot, known or not, so this comparison alone decides whether it was
  // found.
  return candidate.path == path ? &candidate : nullptr;
}

std::span<const Entry> all() {
  return {generated::kEntries, generated::kEntryCount};
}

Result<std::string> decode(const Entry& entry) {
  std::string out(entry.raw_size, '\0');
  // Goes in as the room available and comes back as the bytes written; a stream that decodes to
  // fewer than `raw_size` is refused too.
  std::size_t size = out.size();
  auto status = BrotliDecoderDecompress(entry.data.size(), entry.data.data(), &size,
                                        reinterpret_cast<std::uint8_t*>(out.data()));
  if (status != BROTLI_DECODER_RESULT_SUCCESS || size != entry.raw_size)
    return fail("No se pudo descomprimir «" + std::string(entry.path) + "».");
  return out;
}

std::string_view content_type(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".json", "application/json"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain; charset=utf-8"},
      {".map", "application/json"},
      {".wasm", "application/wasm"},
  }};
  // Suffixes compare with case, so "/a.JS" gets the general binary type.
  for (const auto& [ext, type] : kTypes)
    if (path.ends_with(ext)) return type;
  return "application/octet-stream";
}

}  // namespace tevask::assets
