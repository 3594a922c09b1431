// Internal: a fragment as a list of pieces, sized and checked as a whole before any byte
// is written, so that a refused fragment leaves the buffer untouched.
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/script_types.h"

namespace scr {

struct Piece {
  enum Kind { kTag, kAttribute, kTagEnd } Kind;
  ScrTag Tag;
  ScrAttribute Attribute;
};

inline Piece StartTag(ScrString name) { return {Piece::kTag, {name, 0}, {}}; }
inline Piece EndTag(ScrString name) { return {Piece::kTag, {name, 1}, {}}; }
inline Piece Attribute(ScrString name, ScrString value) { return {Piece::kAttribute, {}, {name, value}}; }
inline Piece TagEnd() { return {Piece::kTagEnd, {}, {}}; }

// Sets *size to 0, checks and sizes every piece, then writes them when buffer is not null.
// Fails (0) when a piece is refused or the whole would not fit 32 bits.
uint32_t EmitPieces(uint8_t* buffer, const Piece* pieces, size_t count, uint32_t* size);

}  // namespace scr
