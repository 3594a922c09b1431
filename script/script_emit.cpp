#include "script/script_emit.h"

#include "script/script_text.h"

namespace scr {
namespace {

bool IsEmpty(ScrString s) { return s.Buffer == nullptr || s.Count == 0; }

// Only the value 1 marks an end tag; any other value writes a start tag.
bool IsEndTag(const ScrTag& tag) { return tag.IsClosing == 1; }

// A value must not hold a unit that ends a value or a tag: the reader would take it as
// structure, and one field could then rewrite another. Only the units that the counted
// copy takes from the source count; the NUL padding after a source terminator is harmless.
bool ValueIsWritable(ScrString value) {
  for (uint32_t k = 0; k < value.Count; ++k) {
    const char16_t unit = value.Buffer[k];
    if (unit == u'\0') return true;
    if (unit == kQuote || unit == kLess || unit == kGreater) return false;
  }
  return true;
}

bool PieceSize(const Piece& piece, uint64_t* size) {
  switch (piece.Kind) {
    case Piece::kTag:
      if (IsEmpty(piece.Tag.Name)) return false;
      *size = 2ull * piece.Tag.Name.Count + (IsEndTag(piece.Tag) ? 6 : 4);
      return true;
    case Piece::kAttribute:
      if (IsEmpty(piece.Attribute.Name) || IsEmpty(piece.Attribute.Value)) return false;
      if (!ValueIsWritable(piece.Attribute.Value)) return false;
      *size = 2ull * piece.Attribute.Name.Count + 2ull * piece.Attribute.Value.Count + 12;
      return true;
    case Piece::kTagEnd:
      *size = 6;
      return true;
  }
  return false;
}

uint8_t* PutUnit(uint8_t* out, char16_t unit) {
  out[0] = static_cast<uint8_t>(unit & 0xFF);
  out[1] = static_cast<uint8_t>(unit >> 8);
  return out + 2;
}

// The count decides the length: after a source terminator the rest is NUL units.
uint8_t* PutCounted(uint8_t* out, ScrString s) {
  bool ended = false;
  for (uint32_t k = 0; k < s.Count; ++k) {
    const char16_t unit = ended ? u'\0' : s.Buffer[k];
    if (unit == u'\0') ended = true;
    out = PutUnit(out, unit);
  }
  return out;
}

uint8_t* PutPiece(uint8_t* out, const Piece& piece) {
  switch (piece.Kind) {
    case Piece::kTag:
      out = PutUnit(out, kLess);
      if (IsEndTag(piece.Tag)) out = PutUnit(out, kSlash);
      out = PutCounted(out, piece.Tag.Name);
      return PutUnit(out, kSpace);
    case Piece::kAttribute:
      out = PutCounted(out, piece.Attribute.Name);
      out = PutUnit(out, kSpace);
      out = PutUnit(out, kEquals);
      out = PutUnit(out, kSpace);
      out = PutUnit(out, kQuote);
      out = PutCounted(out, piece.Attribute.Value);
      out = PutUnit(out, kQuote);
      return PutUnit(out, kSpace);
    case Piece::kTagEnd:
      out = PutUnit(out, kGreater);
      out = PutUnit(out, kLineFeed);
      return PutUnit(out, u'\0');
  }
  return out;
}

}  // namespace

uint32_t EmitPieces(uint8_t* buffer, const Piece* pieces, size_t count, uint32_t* size) {
  if (size == nullptr) return 0;
  *size = 0;
  uint64_t total = 0;
  for (size_t i = 0; i < count; ++i) {
    uint64_t piece = 0;
    if (!PieceSize(pieces[i], &piece)) return 0;
    total += piece;  // each piece is below 2^34, so the sum of a few cannot wrap
    if (total > UINT32_MAX) return 0;
  }
  if (buffer != nullptr) {
    uint8_t* out = buffer;
    for (size_t i = 0; i < count; ++i) out = PutPiece(out, pieces[i]);
  }
  *size = static_cast<uint32_t>(total);
  return 1;
}

}  // namespace scr
