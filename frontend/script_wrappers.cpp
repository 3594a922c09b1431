/*
 * Adapts Drosmet's exports, which fill a buffer the caller supplies, to functions that hand back a
 * ScriptFragment. Every wrapper goes through TwoCalls, which expects a callable taking a buffer
 * and a size pointer. Exports with just those parameters are passed directly; the others are
 * wrapped in a lambda that adds the structure or name.
 */
#include "frontend/script_wrappers.h"

#include "frontend/script_strings.h"
#include "scriptdll/drosmet.h"

namespace {

// The size call first; a failing one allocates nothing.
template <class Export>
uint32_t TwoCalls(ScriptFragment& fragment, Export call) {
  fragment.clear();
  uint32_t size = 0;
  // With a null buffer the export only reports the size it needs.
  if (!call(nullptr, &size)) return 0;
  ScriptFragment buffer(size);
  // The same variable goes in again, now holding the buffer's length. The fragment keeps the
  // length from the first call, whatever this one stores there.
  uint32_t result = call(buffer.data(), &size);
  // Moved only on success; otherwise the fragment stays as cleared above.
  if (result) fragment = std::move(buffer);
  return result;
}

}  // namespace

uint32_t ScriptWriteOpcode(const std::string& name, ScriptFragment& fragment) {
  ScriptWideString wide;
  if (!ScriptStringToWide(name, wide)) {
    // TwoCalls is not reached on this path, so the fragment is emptied here.
    fragment.clear();
    return 0;
  }
  return TwoCalls(fragment, [&](uint8_t* b, uint32_t* s) { return DBkScrWriteOpcode(b, wide.Buffer.get(), s); });
}

uint32_t ScriptBeginParameters(ScriptFragment& fragment) { return TwoCalls(fragment, DBkScrBeginParameters); }

uint32_t ScriptEndParameters(ScriptFragment& fragment) { return TwoCalls(fragment, DBkScrEndParameters); }

// Taken by value, so both calls see the same local copy. The strings inside it still belong to the
// caller and must live until this returns; the same holds for the drive, header and mapping
// wrappers below.
uint32_t ScriptWriteOptions(BkScrOptions options, ScriptFragment& fragment) {
  return TwoCalls(fragment, [&](uint8_t* b, uint32_t* s) { return DBkScrWriteOptions(b, &options, s); });
}

uint32_t ScriptBeginStorage(ScriptFragment& fragment) {
  static const uint32_t reserved = 0;  // only its address is passed; the export does not read it
  return TwoCalls(fragment, [&](uint8_t* b, uint32_t* s) { return DBkScrBeginStorage(b, &reserved, s); });
}

uint32_t ScriptEndStorage(ScriptFragment& fragment) { return TwoCalls(fragment, DBkScrEndStorage); }

uint32_t ScriptBeginLogicalDrive(BkScrLogicalDrive drive, ScriptFragment& fragment) {
  return TwoCalls(fragment, [&](uint8_t* b, uint32_t* s) { return DBkScrBeginLogicalDrive(b, &drive, s); });
}

uint32_t ScriptEndLogicalDrive(ScriptFragment& fragment) { return TwoCalls(fragment, DBkScrEndLogicalDrive); }

uint32_t ScriptBeginPhysDrive(BkScrPhysDrive drive, ScriptFragment& fragment) {
  return TwoCalls(fragment, [&](uint8_t* b, uint32_t* s) { return DBkScrBeginPhysDrive(b, &drive, s); });
}

uint32_t ScriptEndPhysDrive(ScriptFragment& fragment) { return TwoCalls(fragment, DBkScrEndPhysDrive); }

uint32_t ScriptWriteRsHeader(RsScrHeader header, ScriptFragment& fragment) {
  return TwoCalls(fragment, [&](uint8_t* b, uint32_t* s) { return DRsScrWriteHeader(b, &header, s); });
}

uint32_t ScriptWriteRsMapping(RsScrMapping mapping, ScriptFragment& fragment) {
  return TwoCalls(fragment, [&](uint8_t* b, uint32_t* s) { return DRsScrWriteMapping(b, &mapping, s); });
}
