// Element readers: locate the script's elements and fill the records from their attributes.
#include "script/script_read.h"

#include "script/script_names.h"
#include "script/script_token.h"

using scr::Attr;
using scr::Name;
using scr::Tag;
using scr::Text;

namespace {

// How closely a name in the text must match an expected one. For an expected abc, kPrefix takes ab
// (the text may stop early), kBeginsWith takes abcd (it may go on), and the two exact tests take
// abc only with a NUL unit right after it. The tokenizer does not end a name at NUL, so that NUL
// counts as part of the parsed name. Case is ignored except by kExactWithNulMatchCase.
enum class NameTest { kPrefix, kBeginsWith, kExactWithNul, kExactWithNulMatchCase };

// Only kPrefix uses count, the parsed length. The other tests read the text from name over the
// length of expected, wherever the parsed name ended.
bool Passes(const Text& text, uint32_t name, uint32_t count, Name expected, NameTest test) {
  switch (test) {
    case NameTest::kPrefix:
      return scr::NameIsPrefixOf(text, name, count, expected);
    case NameTest::kBeginsWith:
      return scr::NameBeginsWith(text, name, expected);
    case NameTest::kExactWithNul:
      return scr::NameIsExactWithNul(text, name, expected, false);
    case NameTest::kExactWithNulMatchCase:
      return scr::NameIsExactWithNul(text, name, expected, true);
  }
  // Reached only by a value that is none of the enumerators; it counts as no match.
  return false;
}

// An end tag never passes, even when its name matches, so a hit is the start of an element.
bool TagIs(const Text& text, uint32_t at, Name expected, NameTest test) {
  Tag tag;
  return scr::ParseTag(text, at, &tag) && !tag.IsClosing && Passes(text, tag.Name, tag.NameCount, expected, test);
}

// The attribute may be filled even when the result is false, so its fields are to be used only
// after true.
bool AttributeIs(const Text& text, uint32_t at, Name expected, NameTest test, Attr* attribute) {
  return scr::ParseAttribute(text, at, attribute) &&
         Passes(text, attribute->Name, attribute->NameCount, expected, test);
}

using Step = bool (*)(const Text&, uint32_t, uint32_t*);

// One step from an element (to its first child or its next sibling), then the name test;
// the element found must be whole.
bool Locate(const Text& text, uint32_t from, Step step, Name expected, NameTest test, uint32_t* found) {
  uint32_t at;
  // The step is taken once: an element of another name is not skipped but ends the search, so the
  // order of elements in the script matters. The name is tested before wholeness because
  // ElementIsWhole has to scan on to the matching end tag.
  if (!step(text, from, &at) || !TagIs(text, at, expected, test) || !scr::ElementIsWhole(text, at)) return false;
  *found = at;
  return true;
}

// The same from and to positions, for the public readers.
uint32_t LocateAt(ScrSpan span, const char16_t* from, const char16_t** to, Step step, Name expected,
                  NameTest test) {
  const Text text(span);
  uint32_t at, found;
  // Index turns away a null, outside or misaligned from before the step runs, and at and found are
  // read only after the call that sets them has succeeded. On failure *to keeps its old value.
  if (to == nullptr || !text.Index(from, &at) || !Locate(text, at, step, expected, test, &found)) return 0;
  *to = text.Position(found);
  return 1;
}

// A position handed to a parse reader: inside the span, and a whole element.
bool WholeElementAt(const Text& text, const char16_t* position, uint32_t* at) {
  // Index must come first, since it sets *at and proves it to lie inside the span.
  return text.Index(position, at) && scr::ElementIsWhole(text, *at);
}

// Nothing is copied: the string points at the unit after the opening quote and its count leaves
// out the closing one. It is not NUL-terminated, so users must go by the count.
ScrString ValueOf(const Text& text, const Attr& attribute) {
  return text.String(attribute.Value, attribute.ValueCount);
}

// Marks an optional attribute that is absent. One that is present but written as "" also has count
// 0, yet its pointer is not null.
constexpr ScrString kEmpty{nullptr, 0};

// Options has to be the first child of the parameters element. BkScrGetStorage uses it as the
// starting point for its sibling step.
bool FindOptionsTag(const Text& text, uint32_t parameters, uint32_t* options) {
  return Locate(text, parameters, scr::GetFirstChild, scr::kOptions.Test(), NameTest::kExactWithNul, options);
}

// The restore counterpart of FindOptionsTag: the header is the first child, and
// RsScrGetFirstMapping steps on from it.
bool FindHeader(const Text& text, uint32_t parameters, uint32_t* header) {
  return Locate(text, parameters, scr::GetFirstChild, scr::kHeader.Test(), NameTest::kBeginsWith, header);
}

// Directory, File or Link, tried in this order.
bool LocateFSObject(ScrSpan span, const char16_t* from, Step step, const char16_t** object,
                    uint32_t* isDirectory) {
  const Text text(span);
  uint32_t at, found;
  // Wholeness does not depend on the name, so it is tested once here instead of for each of the
  // three names below.
  if (object == nullptr || isDirectory == nullptr || !text.Index(from, &at) || !step(text, at, &found) ||
      !scr::ElementIsWhole(text, found))
    return false;
  if (TagIs(text, found, scr::kDirectory.Test(), NameTest::kBeginsWith)) {
    *isDirectory = 1;
  } else if (TagIs(text, found, scr::kFile.Test(), NameTest::kBeginsWith) ||
             TagIs(text, found, scr::kLink.Test(), NameTest::kBeginsWith)) {
    *isDirectory = 0;
  } else {
    // Another element name ends the walk rather than being passed over. Both outputs are still
    // unwritten at this point.
    return false;
  }
  *object = text.Position(found);
  return true;
}

}  // namespace

uint32_t BkScrGetOpcode(ScrSpan Span, const char16_t** Value, uint32_t* ValueBytes) {
  const Text text(Span);
  uint32_t tag, first, endTag, close;
  Tag parsed;
  Attr attribute;
  // The opcode attribute must be the first one of the script's first tag. An end tag in that place
  // passes ParseTag but fails in FindEndTag, which needs a start tag. The last two calls ask for a
  // matching end tag with its '>', the same demand ElementIsWhole makes.
  if (Value == nullptr || ValueBytes == nullptr || !scr::FindFirstTag(text, &tag) ||
      !scr::ParseTag(text, tag, &parsed) ||
      !Passes(text, parsed.Name, parsed.NameCount, scr::kOpcodeElement.Test(), NameTest::kPrefix) ||
      !scr::GetFirstAttribute(text, tag, &first) ||
      !AttributeIs(text, first, scr::kOpcodeAttribute.Test(), NameTest::kPrefix, &attribute) ||
      !scr::FindEndTag(text, tag, &endTag) || !scr::FindTagClose(text, endTag, &close))
    return 0;
  *Value = text.Position(attribute.Value);
  *ValueBytes = attribute.ValueCount * 2;  // below 2^31 units: the span's length is 32-bit bytes
  return 1;
}

// Compares Count units with each known name, ignoring case, and returns the first kind that fits.
// A value that stops early fits the first name it begins, in line with the prefix test on the
// opcode names; with Count 0 nothing is compared and the first kind is returned.
BkScrOpcode BkScrOpcodeFromName(const char16_t* Value, uint32_t Count) {
  if (Value == nullptr && Count != 0) return BkScrOpcodeUnknown;
  // Runs parallel to kOpcodeNames: entry i here is the kind for name i there, so both must change
  // together, along with the loop bound.
  static constexpr BkScrOpcode kKinds[] = {BkScrOpcodeFileBackup, BkScrOpcodePartitionBackup,
                                           BkScrOpcodePhysDriveBackup, BkScrOpcodeRestore};
  for (uint32_t i = 0; i < 4; ++i) {
    const Name name = scr::kOpcodeNames[i];
    bool equal = true;
    for (uint32_t k = 0; k < Count; ++k) {
      // Past its letters the name reads as NUL, so a longer value differs there unless it holds a
      // NUL itself.
      const char16_t letter = k < name.Count ? name.Letters[k] : u'\0';
      // A NUL on both sides ends the comparison as equal, and units behind it are ignored. For a
      // name of 4 letters, a value of those letters, a NUL and further units still matches.
      if (Value[k] == u'\0' && letter == u'\0') break;
      if (scr::FoldCase(Value[k]) != scr::FoldCase(letter)) {
        equal = false;
        break;
      }
    }
    if (equal) return kKinds[i];
  }
  return BkScrOpcodeUnknown;
}

uint32_t BkScrGetParameters(ScrSpan Span, const char16_t** Parameters) {
  const Text text(Span);
  uint32_t opcode, found;
  // The parameters element is the sibling right after the opcode element, so the script must open
  // with a complete opcode element for the step to get past it.
  if (Parameters == nullptr || !scr::FindFirstTag(text, &opcode) ||
      !TagIs(text, opcode, scr::kOpcodeElement.Test(), NameTest::kPrefix) ||
      !Locate(text, opcode, scr::GetNextSibling, scr::kParameters.Test(), NameTest::kBeginsWith, &found))
    return 0;
  *Parameters = text.Position(found);
  return 1;
}

uint32_t BkScrGetOptionsTag(ScrSpan Span, const char16_t* Parameters, const char16_t** Options) {
  return LocateAt(Span, Parameters, Options, scr::GetFirstChild, scr::kOptions.Test(), NameTest::kExactWithNul);
}

// Reads the attributes by position, not by searching: drive letter, erase media, then optionally
// backup name, create resque and resque drive letter. The record is built in a local, so *Out is
// unchanged on failure.
uint32_t BkScrGetOptions(ScrSpan Span, const char16_t* Options, BkScrOptions* Out) {
  const Text text(Span);
  uint32_t at, drive, erase, third, candidate, after;
  Attr attribute;
  BkScrOptions options{};
  if (Out == nullptr || !WholeElementAt(text, Options, &at) ||
      !TagIs(text, at, scr::kOptions.Test(), NameTest::kExactWithNul) || !scr::GetFirstAttribute(text, at, &drive) ||
      !AttributeIs(text, drive, scr::kOptionsDriveLetter.Test(), NameTest::kExactWithNul, &attribute))
    return 0;
  // The value has to be taken now, because the next AttributeIs call overwrites attribute.
  options.DriveLetter = ValueOf(text, attribute);
  if (!scr::GetNextAttribute(text, drive, &erase) ||
      !AttributeIs(text, erase, scr::kEraseMedia.Test(), NameTest::kExactWithNul, &attribute))
    return 0;
  // Text after the digits is ignored and a value without digits gives 0: " 12x" reads as 12.
  options.EraseMedia = scr::LeadingNumber(text, attribute.Value, attribute.ValueCount);
  options.BackupName = kEmpty;
  options.CreateResque = 0;
  options.ResqueDriveLetter = kEmpty;

  // complete means that no further attribute is to be read. GetNextAttribute alone cannot tell,
  // because it skips '>' too: after the last attribute of an empty element, third is the '<' of
  // the end tag, and ParseAttribute then fails on it.
  bool complete = !scr::GetNextAttribute(text, erase, &third);
  if (!complete) {
    if (scr::ParseAttribute(text, third, &attribute) &&
        !Passes(text, attribute.Name, attribute.NameCount, scr::kBackupName.Test(), NameTest::kExactWithNul)) {
      // The third attribute is not a backup name, so BackupName stays empty and this same
      // attribute is tried as create resque below.
      candidate = third;
    } else if (!scr::ParseAttribute(text, third, &attribute)) {
      // Past the tag end: only the two required attributes were there.
      complete = true;
    } else {
      options.BackupName = ValueOf(text, attribute);
      if (!scr::GetNextAttribute(text, third, &candidate)) {
        complete = true;
      } else if (!scr::ParseAttribute(text, candidate, &attribute)) {
        // Once a backup name is given, another attribute must follow it; a tag that ends right
        // after the name is refused.
        return 0;
      }
    }
  }
  if (!complete) {
    // An attribute that has got this far must be create resque; an unknown name fails the whole
    // record instead of being ignored.
    if (!AttributeIs(text, candidate, scr::kCreateResque.Test(), NameTest::kExactWithNul, &attribute)) return 0;
    options.CreateResque = scr::LeadingNumber(text, attribute.Value, attribute.ValueCount);
    // The last attribute is treated more loosely: if it is missing or has another name,
    // ResqueDriveLetter stays empty and the call still succeeds.
    if (scr::GetNextAttribute(text, candidate, &after) &&
        AttributeIs(text, after, scr::kResqueDriveLetter.Test(), NameTest::kExactWithNul, &attribute))
      options.ResqueDriveLetter = ValueOf(text, attribute);
  }
  *Out = options;
  return 1;
}

// Takes the parameters element, not Options, and finds Options itself, because storage is the
// sibling right after it. A script without a proper Options element therefore yields no storage.
uint32_t BkScrGetStorage(ScrSpan Span, const char16_t* Parameters, const char16_t** Storage) {
  const Text text(Span);
  uint32_t parameters, options, found;
  if (Storage == nullptr || !text.Index(Parameters, &parameters) || !FindOptionsTag(text, parameters, &options) ||
      !Locate(text, options, scr::GetNextSibling, scr::kStorage.Test(), NameTest::kBeginsWith, &found))
    return 0;
  *Storage = text.Position(found);
  return 1;
}

uint32_t BkScrGetFirstLogicalDrive(ScrSpan Span, const char16_t* Storage, const char16_t** Drive) {
  return LocateAt(Span, Storage, Drive, scr::GetFirstChild, scr::kLogdrive.Test(), NameTest::kBeginsWith);
}

// A 0 can mean the end of the storage element, a sibling of another name or an element cut short;
// the result does not tell them apart.
uint32_t BkScrGetNextLogicalDrive(ScrSpan Span, const char16_t* Drive, const char16_t** Next) {
  return LocateAt(Span, Drive, Next, scr::GetNextSibling, scr::kLogdrive.Test(), NameTest::kBeginsWith);
}

// The element's own name is not tested, so the caller should pass a position obtained from the two
// logical drive readers above.
uint32_t BkScrParseLogicalDrive(ScrSpan Span, const char16_t* Drive, BkScrLogicalDrive* Out) {
  const Text text(Span);
  uint32_t at, first, child;
  Attr attribute;
  if (Out == nullptr || !WholeElementAt(text, Drive, &at) || !scr::GetFirstAttribute(text, at, &first) ||
      !AttributeIs(text, first, scr::kLogdriveDriveLetter.Test(), NameTest::kBeginsWith, &attribute))
    return 0;
  Out->DriveLetter = ValueOf(text, attribute);
  // A child is there when the next tag is a start tag; for an element that closes at once it is
  // the end tag, which gives 0. The child's name and wholeness are not looked at.
  Out->HasChildren = scr::GetFirstChild(text, at, &child) ? 1 : 0;
  return 1;
}

uint32_t BkScrGetFirstPhysDrive(ScrSpan Span, const char16_t* Storage, const char16_t** Drive) {
  // The first PhysDrive is matched with its case, the later ones without.
  return LocateAt(Span, Storage, Drive, scr::GetFirstChild, scr::kPhysDrive.Test(),
                  NameTest::kExactWithNulMatchCase);
}

uint32_t BkScrGetNextPhysDrive(ScrSpan Span, const char16_t* Drive, const char16_t** Next) {
  return LocateAt(Span, Drive, Next, scr::GetNextSibling, scr::kPhysDrive.Test(), NameTest::kExactWithNul);
}

// As with logical drives, the tag's name is left unchecked, but here the attribute name must be
// followed by a NUL unit.
uint32_t BkScrParsePhysDrive(ScrSpan Span, const char16_t* Drive, BkScrPhysDrive* Out) {
  const Text text(Span);
  uint32_t at, first;
  Attr attribute;
  if (Out == nullptr || !WholeElementAt(text, Drive, &at) || !scr::GetFirstAttribute(text, at, &first) ||
      !AttributeIs(text, first, scr::kPhysDriveName.Test(), NameTest::kExactWithNul, &attribute))
    return 0;
  Out->Name = ValueOf(text, attribute);
  return 1;
}

// Accepts a Directory element alone, while the object readers below also take File and Link.
uint32_t BkScrGetRootDirectory(ScrSpan Span, const char16_t* Drive, const char16_t** Directory) {
  return LocateAt(Span, Drive, Directory, scr::GetFirstChild, scr::kDirectory.Test(), NameTest::kBeginsWith);
}

uint32_t BkScrGetFirstFSObject(ScrSpan Span, const char16_t* Directory, const char16_t** Object,
                               uint32_t* IsDirectory) {
  return LocateFSObject(Span, Directory, scr::GetFirstChild, Object, IsDirectory) ? 1 : 0;
}

// The sibling step passes over everything inside Object. To visit the contents of a directory,
// hand its position to BkScrGetFirstFSObject when IsDirectory is 1.
uint32_t BkScrGetNextFSObject(ScrSpan Span, const char16_t* Object, const char16_t** Next,
                              uint32_t* IsDirectory) {
  return LocateFSObject(Span, Object, scr::GetNextSibling, Next, IsDirectory) ? 1 : 0;
}

// *Out is read on entry, so the caller must have set it before the call. It is written back only
// when all the attributes needed have been found.
uint32_t BkScrParseFSObject(ScrSpan Span, const char16_t* Object, BkScrFSObject* Out) {
  const Text text(Span);
  uint32_t at, first, second;
  Attr attribute;
  if (Out == nullptr || !WholeElementAt(text, Object, &at)) return 0;
  BkScrFSObject object = *Out;  // a tag of none of the three kinds leaves Type as it was
  if (TagIs(text, at, scr::kDirectory.Test(), NameTest::kBeginsWith)) {
    object.Type = BkScrFSObjectDirectory;
  } else if (TagIs(text, at, scr::kFile.Test(), NameTest::kBeginsWith)) {
    object.Type = BkScrFSObjectFile;
  } else if (TagIs(text, at, scr::kLink.Test(), NameTest::kBeginsWith)) {
    object.Type = BkScrFSObjectLink;
  }
  if (!scr::GetFirstAttribute(text, at, &first) ||
      !AttributeIs(text, first, scr::kObjectName.Test(), NameTest::kBeginsWith, &attribute))
    return 0;
  object.Name = ValueOf(text, attribute);
  object.Target = kEmpty;
  // Only a link needs a second attribute; for the other types whatever follows the name is left
  // unread and Target stays empty.
  if (object.Type == BkScrFSObjectLink) {
    if (!scr::GetNextAttribute(text, first, &second) ||
        !AttributeIs(text, second, scr::kTarget.Test(), NameTest::kBeginsWith, &attribute))
      return 0;
    object.Target = ValueOf(text, attribute);
  }
  *Out = object;
  return 1;
}

uint32_t RsScrGetHeader(ScrSpan Span, const char16_t* Parameters, const char16_t** Header) {
  return LocateAt(Span, Parameters, Header, scr::GetFirstChild, scr::kHeader.Test(), NameTest::kBeginsWith);
}

uint32_t RsScrParseHeader(ScrSpan Span, const char16_t* Header, RsScrHeader* Out) {
  const Text text(Span);
  uint32_t at, first, second;
  // Two records, because the path must survive the parsing of the type.
  Attr path, type;
  if (Out == nullptr || !WholeElementAt(text, Header, &at) || !scr::GetFirstAttribute(text, at, &first) ||
      !AttributeIs(text, first, scr::kPath.Test(), NameTest::kBeginsWith, &path) ||
      !scr::GetNextAttribute(text, first, &second) ||
      !AttributeIs(text, second, scr::kType.Test(), NameTest::kBeginsWith, &type))
    return 0;
  uint32_t kind;
  // The value is tested like a name, over the expected letters and without ValueCount, so a longer
  // value that begins with them passes. An unknown type fails before *Out is touched.
  if (scr::NameBeginsWith(text, type.Value, scr::kFileRestore.Test())) {
    kind = RsScrTypeFileRestore;
  } else if (scr::NameBeginsWith(text, type.Value, scr::kPartitionRestore.Test())) {
    kind = RsScrTypePartitionRestore;
  } else {
    return 0;
  }
  Out->Path = ValueOf(text, path);
  Out->Type = kind;
  return 1;
}

// Works like BkScrGetStorage: mappings are siblings of the header, so the header is located first
// and must be whole.
uint32_t RsScrGetFirstMapping(ScrSpan Span, const char16_t* Parameters, const char16_t** Mapping) {
  const Text text(Span);
  uint32_t parameters, header, found;
  if (Mapping == nullptr || !text.Index(Parameters, &parameters) || !FindHeader(text, parameters, &header) ||
      !Locate(text, header, scr::GetNextSibling, scr::kLogDriveMapping.Test(), NameTest::kBeginsWith, &found))
    return 0;
  *Mapping = text.Position(found);
  return 1;
}

uint32_t RsScrGetNextMapping(ScrSpan Span, const char16_t* Mapping, const char16_t** Next) {
  return LocateAt(Span, Mapping, Next, scr::GetNextSibling, scr::kLogDriveMapping.Test(), NameTest::kBeginsWith);
}

// Both attributes are required, in this order, and *Out is written only after both have passed.
uint32_t RsScrParseMapping(ScrSpan Span, const char16_t* Mapping, RsScrMapping* Out) {
  const Text text(Span);
  uint32_t at, first, second;
  Attr backup, drive;
  if (Out == nullptr || !WholeElementAt(text, Mapping, &at) || !scr::GetFirstAttribute(text, at, &first) ||
      !AttributeIs(text, first, scr::kBackupDriveName.Test(), NameTest::kBeginsWith, &backup) ||
      !scr::GetNextAttribute(text, first, &second) ||
      !AttributeIs(text, second, scr::kDriveName.Test(), NameTest::kBeginsWith, &drive))
    return 0;
  Out->BackupDriveName = ValueOf(text, backup);
  Out->DriveName = ValueOf(text, drive);
  return 1;
}
