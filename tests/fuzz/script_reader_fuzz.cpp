// The script readers over any text: every position and every string they hand back lies inside
// the span, the readers that step to a next element move forward, and a walk of the whole
// script (generic and in the native program's order) ends.
#include <cstring>
#include <memory>

#include "script/script.h"
#include "tests/fuzz/fuzz_targets.h"

namespace {

// Bounds on the walk: a reader that stepped back would show as a broken contract long before.
constexpr int kMostSteps = 20000;
constexpr int kDeepest = 64;

class Walk {
 public:
  explicit Walk(ScrSpan span) : span_(span) {}

  // A position names a whole unit of the text.
  void Position(const char16_t* p) { FuzzCheck(p != nullptr && Inside(p, 1), "a position lies inside the span"); }
  void String(ScrString s) {
    FuzzCheck(s.Buffer == nullptr || s.Count == 0 || Inside(s.Buffer, s.Count), "a string lies inside the span");
  }
  // A reader that names the next element hands back a later position.
  void Forward(const char16_t* from, const char16_t* to) {
    Position(to);
    FuzzCheck(to > from, "a next-element reader moves forward");
  }
  bool Step() { return ++steps_ <= kMostSteps; }

  // Every element below the first tag, with the readers of tags, attributes, children and ends.
  void Elements(const char16_t* element, int depth) {
    for (const char16_t* e = element; e != nullptr && depth < kDeepest && Step();) {
      ScrTag tag;
      if (ScrParseTag(span_, e, &tag)) String(tag.Name);
      const char16_t* close = nullptr;
      if (ScrFindTagClose(span_, e, &close)) Position(close);
      const char16_t* attribute = nullptr;
      for (uint32_t more = ScrGetFirstAttribute(span_, e, &attribute); more && Step();) {
        Position(attribute);
        ScrAttribute parsed;
        if (ScrParseAttribute(span_, attribute, &parsed)) {
          String(parsed.Name);
          String(parsed.Value);
        }
        const char16_t* next = nullptr;
        more = ScrGetNextAttribute(span_, attribute, &next);
        if (more) Forward(attribute, next);
        attribute = next;
      }
      const char16_t* child = nullptr;
      if (ScrGetFirstChild(span_, e, &child)) {
        Forward(e, child);
        Elements(child, depth + 1);
      }
      const char16_t* end = nullptr;
      if (ScrFindEndTag(span_, e, &end)) Position(end);
      const char16_t* sibling = nullptr;
      if (!ScrGetNextSibling(span_, e, &sibling)) break;
      Forward(e, sibling);
      e = sibling;
    }
  }

  // A Directory element's objects, as the native program lists a file backup.
  void FileObjects(const char16_t* directory, int depth) {
    const char16_t* object = nullptr;
    uint32_t isDirectory = 0;
    for (uint32_t more = BkScrGetFirstFSObject(span_, directory, &object, &isDirectory);
         more && depth < kDeepest && Step();) {
      Position(object);
      BkScrFSObject parsed{};
      if (BkScrParseFSObject(span_, object, &parsed)) {
        String(parsed.Name);
        String(parsed.Target);
      }
      if (isDirectory) FileObjects(object, depth + 1);
      const char16_t* next = nullptr;
      more = BkScrGetNextFSObject(span_, object, &next, &isDirectory);
      if (more) Forward(object, next);
      object = next;
    }
  }

  // The elements a backup or a restore reads, in the native program's order.
  void Job() {
    const char16_t* opcode = nullptr;
    uint32_t opcodeBytes = 0;
    if (BkScrGetOpcode(span_, &opcode, &opcodeBytes))
      FuzzCheck(Inside(opcode, opcodeBytes / 2), "the opcode's value lies inside the span");
    const char16_t* parameters = nullptr;
    if (!BkScrGetParameters(span_, &parameters)) return;
    Position(parameters);
    const char16_t* options = nullptr;
    if (BkScrGetOptionsTag(span_, parameters, &options)) {
      Position(options);
      BkScrOptions parsed;
      if (BkScrGetOptions(span_, options, &parsed)) {
        String(parsed.DriveLetter);
        String(parsed.BackupName);
        String(parsed.ResqueDriveLetter);
      }
    }
    const char16_t* storage = nullptr;
    if (BkScrGetStorage(span_, parameters, &storage)) {
      Position(storage);
      Drives(storage, BkScrGetFirstLogicalDrive, BkScrGetNextLogicalDrive, true);
      Drives(storage, BkScrGetFirstPhysDrive, BkScrGetNextPhysDrive, false);
    }
    const char16_t* header = nullptr;
    if (RsScrGetHeader(span_, parameters, &header)) {
      Position(header);
      RsScrHeader parsed;
      if (RsScrParseHeader(span_, header, &parsed)) String(parsed.Path);
    }
    Drives(parameters, RsScrGetFirstMapping, RsScrGetNextMapping, false);
  }

 private:
  using Move = uint32_t (*)(ScrSpan, const char16_t*, const char16_t**);

  void Drives(const char16_t* parent, Move first, Move next, bool logical) {
    const char16_t* drive = nullptr;
    for (uint32_t more = first(span_, parent, &drive); more && Step();) {
      Position(drive);
      Drive(drive, logical);
      const char16_t* following = nullptr;
      more = next(span_, drive, &following);
      if (more) Forward(drive, following);
      drive = following;
    }
  }

  void Drive(const char16_t* drive, bool logical) {
    BkScrLogicalDrive logicalDrive;
    if (logical && BkScrParseLogicalDrive(span_, drive, &logicalDrive)) String(logicalDrive.DriveLetter);
    BkScrPhysDrive physDrive;
    if (!logical && BkScrParsePhysDrive(span_, drive, &physDrive)) String(physDrive.Name);
    RsScrMapping mapping;
    if (!logical && RsScrParseMapping(span_, drive, &mapping)) {
      String(mapping.BackupDriveName);
      String(mapping.DriveName);
    }
    const char16_t* root = nullptr;
    if (logical && BkScrGetRootDirectory(span_, drive, &root)) {
      Position(root);
      FileObjects(root, 0);
    }
  }

  bool Inside(const char16_t* p, size_t units) const {
    const auto* start = reinterpret_cast<const uint8_t*>(span_.Start);
    const auto* at = reinterpret_cast<const uint8_t*>(p);
    return at >= start && at + 2 * units <= start + span_.Length;
  }

  ScrSpan span_;
  int steps_ = 0;
};

}  // namespace

int FuzzScriptReaderStaysInsideTheSpan(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  // An exactly sized copy, so that the sanitizers see any read past the span.
  std::unique_ptr<uint8_t[]> text(new uint8_t[size == 0 ? 1 : size]);
  if (size != 0) std::memcpy(text.get(), data, size);
  const ScrSpan span = {reinterpret_cast<const char16_t*>(text.get()), static_cast<uint32_t>(size)};
  Walk walk(span);
  const char16_t* first = nullptr;
  if (ScrFindFirstTag(span, &first)) {
    walk.Position(first);
    walk.Elements(first, 0);
  }
  walk.Job();
  return 0;
}
