/*
 * Turns script records into UTF-16 fragments of tags and attributes. Each writer checks its
 * record, lists the fragment as an array of pieces in text order and hands that array to
 * EmitPieces, which fills the buffer and reports the size. No state is kept between calls, so the
 * order of fragments is the caller's job: a Begin writer leaves its element open, the children's
 * fragments follow, and the matching End writer closes it. Opcode, options, header and mapping
 * come out as complete elements from one call.
 */
#include "script/script_write.h"

#include "script/script_emit.h"
#include "script/script_names.h"

using scr::Attribute;
using scr::EmitPieces;
using scr::EndTag;
using scr::Piece;
using scr::StartTag;
using scr::TagEnd;

namespace {

// Either test alone makes a string empty, so a null Buffer with a nonzero Count is caught before
// its units are read.
bool IsEmpty(ScrString s) { return s.Buffer == nullptr || s.Count == 0; }

// N comes from the array itself, so the piece count cannot drift from a list that is edited later.
// The array must be filled completely; BkScrWriteOptions fills a varying part and calls EmitPieces
// itself.
template <size_t N>
uint32_t Emit(uint8_t* buffer, const Piece (&pieces)[N], uint32_t* size) {
  return EmitPieces(buffer, pieces, N, size);
}

// Start and end fragments of an element with children, and end fragments in general.
uint32_t EmitEnd(uint8_t* buffer, const scr::WrittenName& name, uint32_t* size) {
  const Piece pieces[] = {EndTag(name.String()), TagEnd()};
  return Emit(buffer, pieces, size);
}

// Ends the start tag at once, which leaves no place for attributes; the drive elements build their
// own lists for that reason.
uint32_t EmitBegin(uint8_t* buffer, const scr::WrittenName& name, uint32_t* size) {
  const Piece pieces[] = {StartTag(name.String()), TagEnd()};
  return Emit(buffer, pieces, size);
}

// A refused fragment has no size.
uint32_t Refuse(uint32_t* size) {
  if (size != nullptr) *size = 0;
  return 0;
}

}  // namespace

uint32_t ScrWriteTag(uint8_t* Buffer, const ScrTag* Tag, uint32_t* Size) {
  if (Tag == nullptr) return Refuse(Size);
  // Holds no TagEnd: the tag stays open so that attributes can follow, and ScrWriteTagEnd closes
  // it afterwards.
  const Piece pieces[] = {{Piece::kTag, *Tag, {}}};
  return Emit(Buffer, pieces, Size);
}

uint32_t ScrWriteAttribute(uint8_t* Buffer, const ScrAttribute* Attribute, uint32_t* Size) {
  if (Attribute == nullptr) return Refuse(Size);
  const Piece pieces[] = {{Piece::kAttribute, {}, *Attribute}};
  return Emit(Buffer, pieces, Size);
}

uint32_t ScrWriteTagEnd(uint8_t* Buffer, uint32_t* Size) {
  const Piece pieces[] = {TagEnd()};
  return Emit(Buffer, pieces, Size);
}

uint32_t BkScrWriteOpcode(uint8_t* Buffer, const char16_t* Name, uint32_t* Size) {
  if (Name == nullptr) return Refuse(Size);
  // Bounded so that the fragment size (70 + 2V) stays within 32 bits.
  constexpr uint32_t kMaxUnits = (UINT32_MAX - 70) / 2;
  uint32_t length = 0;
  while (Name[length] != u'\0') {
    // Tested only on a unit that is not the terminator, so a name of exactly kMaxUnits passes: 70
    // + 2 * 2147483612 = 4294967294. One more unit would need 4294967296 bytes, which wraps to 0
    // in 32 bits.
    if (length == kMaxUnits) return Refuse(Size);
    ++length;
  }
  const ScrString value{Name, length};
  const Piece pieces[] = {StartTag(scr::kOpcodeElement.String()),
                          Attribute(scr::kOpcodeAttribute.String(), value), TagEnd(),
                          EndTag(scr::kOpcodeElement.String()), TagEnd()};
  return Emit(Buffer, pieces, Size);
}

uint32_t BkScrBeginParameters(uint8_t* Buffer, uint32_t* Size) {
  return EmitBegin(Buffer, scr::kParameters, Size);
}

uint32_t BkScrEndParameters(uint8_t* Buffer, uint32_t* Size) {
  return EmitEnd(Buffer, scr::kParameters, Size);
}

uint32_t BkScrWriteOptions(uint8_t* Buffer, const BkScrOptions* Options, uint32_t* Size) {
  if (Options == nullptr || IsEmpty(Options->DriveLetter)) return Refuse(Size);
  const ScrString erase = (Options->EraseMedia ? scr::kFlagOn : scr::kFlagOff).String();
  const ScrString rescue = (Options->CreateResque ? scr::kFlagOn : scr::kFlagOff).String();

  // Nine is the full list: start tag, five attributes, tag end, end tag, tag end. Without the two
  // optional attributes n ends at 7; a further attribute needs a larger array.
  Piece pieces[9];
  size_t n = 0;
  pieces[n++] = StartTag(scr::kOptions.String());
  pieces[n++] = Attribute(scr::kOptionsDriveLetter.String(), Options->DriveLetter);
  pieces[n++] = Attribute(scr::kEraseMedia.String(), erase);
  // An empty optional value is left out together with its attribute name, since an empty value
  // would get the whole fragment refused.
  if (!IsEmpty(Options->BackupName)) pieces[n++] = Attribute(scr::kBackupName.String(), Options->BackupName);
  pieces[n++] = Attribute(scr::kCreateResque.String(), rescue);
  if (!IsEmpty(Options->ResqueDriveLetter))
    pieces[n++] = Attribute(scr::kResqueDriveLetter.String(), Options->ResqueDriveLetter);
  pieces[n++] = TagEnd();
  pieces[n++] = EndTag(scr::kOptions.String());
  pieces[n++] = TagEnd();
  return EmitPieces(Buffer, pieces, n, Size);
}

uint32_t BkScrBeginStorage(uint8_t* Buffer, const void* Reserved, uint32_t* Size) {
  if (Reserved == nullptr) return Refuse(Size);
  return EmitBegin(Buffer, scr::kStorage, Size);
}

uint32_t BkScrEndStorage(uint8_t* Buffer, uint32_t* Size) { return EmitEnd(Buffer, scr::kStorage, Size); }

uint32_t BkScrBeginLogicalDrive(uint8_t* Buffer, const BkScrLogicalDrive* Drive, uint32_t* Size) {
  if (Drive == nullptr || IsEmpty(Drive->DriveLetter)) return Refuse(Size);
  const Piece pieces[] = {StartTag(scr::kLogdrive.String()),
                          Attribute(scr::kLogdriveDriveLetter.String(), Drive->DriveLetter), TagEnd()};
  return Emit(Buffer, pieces, Size);
}

uint32_t BkScrEndLogicalDrive(uint8_t* Buffer, uint32_t* Size) {
  return EmitEnd(Buffer, scr::kLogdrive, Size);
}

uint32_t BkScrBeginPhysDrive(uint8_t* Buffer, const BkScrPhysDrive* Drive, uint32_t* Size) {
  if (Drive == nullptr || IsEmpty(Drive->Name)) return Refuse(Size);
  const Piece pieces[] = {StartTag(scr::kPhysDrive.String()),
                          Attribute(scr::kPhysDriveName.String(), Drive->Name), TagEnd()};
  return Emit(Buffer, pieces, Size);
}

uint32_t BkScrEndPhysDrive(uint8_t* Buffer, uint32_t* Size) { return EmitEnd(Buffer, scr::kPhysDrive, Size); }

uint32_t RsScrWriteHeader(uint8_t* Buffer, const RsScrHeader* Header, uint32_t* Size) {
  if (Header == nullptr) return Refuse(Size);
  ScrString type;
  switch (Header->Type) {
    case RsScrTypeFileRestore:
      type = scr::kFileRestore.String();
      break;
    case RsScrTypePartitionRestore:
    case RsScrTypePartitionRestoreAlias:
      type = scr::kPartitionRestore.String();
      break;
    default:
      // Returns before type is used, so past the switch it has been set by one of the cases.
      return Refuse(Size);
  }
  if (IsEmpty(Header->Path)) return Refuse(Size);
  const Piece pieces[] = {StartTag(scr::kHeader.String()), Attribute(scr::kPath.String(), Header->Path),
                          Attribute(scr::kType.String(), type), TagEnd(), EndTag(scr::kHeader.String()),
                          TagEnd()};
  return Emit(Buffer, pieces, Size);
}

uint32_t RsScrWriteMapping(uint8_t* Buffer, const RsScrMapping* Mapping, uint32_t* Size) {
  if (Mapping == nullptr || IsEmpty(Mapping->BackupDriveName) || IsEmpty(Mapping->DriveName))
    return Refuse(Size);
  const Piece pieces[] = {StartTag(scr::kLogDriveMapping.String()),
                          Attribute(scr::kBackupDriveName.String(), Mapping->BackupDriveName),
                          Attribute(scr::kDriveName.String(), Mapping->DriveName), TagEnd(),
                          EndTag(scr::kLogDriveMapping.String()), TagEnd()};
  return Emit(Buffer, pieces, Size);
}
