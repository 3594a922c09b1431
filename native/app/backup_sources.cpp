#include "native/app/backup_sources.h"

#include "native/app/drive_letter.h"
#include "native/app/drive_survey.h"
#include "native/app/program_state.h"
#include "platform/nt/crt.h"
#include "platform/nt/ntstatus.h"

namespace {

constexpr NTSTATUS kRefused = static_cast<NTSTATUS>(0xC0000001u);
constexpr uint32_t kDriveListLimit = 77;  // the readme's line needs the last two bytes for CR LF
constexpr uint32_t kPathRoom = 261;       // characters after the prefix
constexpr uint32_t kNtPrefixLength = 4;   // "\??\"
constexpr uint32_t kDigitPosition = 10;   // "Hard Disk " and the drive number

UNICODE_STRING Counted(const WCHAR* text) {
  UNICODE_STRING s;
  EnvStringInitW(&s, text, FALSE);
  return s;
}

NTSTATUS Refuse(const char* message) {
  EnvPrintf(message);
  return kRefused;
}

// An object the engine cannot read comes back as a warning and is left out, as the engine
// reported it; an error (no memory for its table) would silently drop a whole source from a
// backup that then ends as if complete, so it fails the backup. So does any failed property:
// the engine then drops the object's whole property set, and the archive could not be restored.
bool EngineError(TQFS_STATUS status) { return TQFS_SEVERITY(status) == 3; }

// Drives and partitions already made objects: a source listed twice goes in once.
struct AddedSources {
  uint32_t count;
  uint32_t drives;      // bit n: PHYSICALDRIVEn
  uint32_t partitions;  // bit i: the letter of index i
};

// An image of the target would read its own growing volume files.
NTSTATUS RefuseTarget(const WCHAR* name) {
  EnvPrintf("Cannot backup the target drive %S\n", name);
  return kRefused;
}

bool HoldsTarget(const EnvDriveInfo& drive) {
  if (TargetIndex < 0) return false;
  const EnvVolumeInfo& target = CurrentVolumes[TargetIndex];
  return target.DeviceType == kDeviceDisk && target.DiskSignature != 0xFFFFFFFFu &&
         target.DiskSignature == drive.Signature;
}

WCHAR UpperLetter(WCHAR c) { return (c >= u'a' && c <= u'z') ? static_cast<WCHAR>(c - 32) : c; }

// A PhysDrive element: "Hard Disk " and exactly one digit 0 to 9, of a drive the survey found.
NTSTATUS AddPhysDrive(PTQFS_HANDLE engine, ScrSpan span, const WCHAR* element, AddedSources* added) {
  BkScrPhysDrive drive = {};
  const char* incorrect = "Incorrect physical drive description found in config script\n";
  if (!BkScrParsePhysDrive(span, element, &drive)) return Refuse(incorrect);
  if (drive.Name.Buffer == nullptr || drive.Name.Count != kDigitPosition + 1) return Refuse(incorrect);
  const WCHAR digit = drive.Name.Buffer[kDigitPosition];
  if (digit < u'0' || digit > u'9' || CurrentDrives[digit - u'0'] == nullptr) return Refuse(incorrect);
  EnvDriveInfo* info = CurrentDrives[digit - u'0'];

  WCHAR name[] = u"PHYSICALDRIVE0";
  name[13] = digit;
  if (HoldsTarget(*info)) return RefuseTarget(name);
  const uint32_t bit = 1u << (digit - u'0');
  if (added->drives & bit) return STATUS_SUCCESS;
  EnvDbgPrint("Adding drive %S\n", name);
  UNICODE_STRING objectName = Counted(name);
  const TQFS_STATUS result = TQFSAddObject(engine, &objectName);
  if (EngineError(result)) return Refuse("Backup failed\n");
  if (!TQFS_SUCCESS(result)) return STATUS_SUCCESS;
  ++added->count;
  added->drives |= bit;
  UNICODE_STRING property = Counted(u"DriveInfo");
  if (!TQFS_SUCCESS(TQFSSetBinaryProperty(engine, &property, info, info->RecordSize, FALSE)))
    return Refuse("Backup failed\n");
  return STATUS_SUCCESS;
}

// The files and directories of a file backup's Logdrive element, below its drive root.
NTSTATUS AddListedFiles(PTQFS_HANDLE engine, ScrSpan span, const WCHAR* element, WCHAR letter) {
  WCHAR prefix[] = u"\\??\\*:";
  prefix[4] = letter;
  const WCHAR* root = nullptr;
  if (BkScrGetRootDirectory(span, element, &root) && !AddFileObjects(prefix, 6, engine, root, span))
    return Refuse("Backup failed\n");
  return STATUS_SUCCESS;
}

// A Logdrive element: a hard-disk volume that is no substituted folder.
NTSTATUS AddLogicalDrive(PTQFS_HANDLE engine, ScrSpan span, const WCHAR* element, AddedSources* added) {
  BkScrLogicalDrive drive = {};
  if (!BkScrParseLogicalDrive(span, element, &drive) || drive.DriveLetter.Buffer == nullptr ||
      drive.DriveLetter.Count == 0)
    return Refuse("Incorrect logical drive description found in config script\n");
  const WCHAR given = drive.DriveLetter.Buffer[0];
  // The engine knows partitions by their capital letter; a script may write either case.
  const WCHAR letter = UpperLetter(given);
  WCHAR name[4] = {letter, u':', ImageJob ? u'\0' : u'\\', u'\0'};
  const int32_t index = DriveLetterToIndex(letter);
  if (index == -1) {
    EnvPrintf("Invalid partition name: %S\n", name);
    return kRefused;
  }
  const EnvVolumeInfo& volume = CurrentVolumes[index];
  if (volume.Flags & ENV_VOLUME_FLAG_PATH_ATTRIBUTES) {
    EnvPrintf("Cannot backup SUBST partition: %S\n", name);
    return kRefused;
  }
  if (volume.DeviceType != kDeviceDisk) {
    EnvPrintf("Cannot backup %S - not a Hard Disk Volume or doesn't exist\n", name);
    return kRefused;
  }
  if (ImageJob && index == TargetIndex) return RefuseTarget(name);
  const uint32_t bit = 1u << index;
  if (added->partitions & bit) return ImageJob ? STATUS_SUCCESS : AddListedFiles(engine, span, element, letter);
  AppendDriveListLetter(given);
  EnvDbgPrint("Adding partition %S\n", name);
  UNICODE_STRING objectName = Counted(name);
  const TQFS_STATUS result = TQFSAddObject(engine, &objectName);
  if (EngineError(result)) return Refuse("Backup failed\n");
  if (!TQFS_SUCCESS(result)) return STATUS_SUCCESS;
  ++added->count;
  added->partitions |= bit;
  UNICODE_STRING property = Counted(u"VolumeInfo");
  if (!TQFS_SUCCESS(TQFSSetBinaryProperty(engine, &property, const_cast<EnvVolumeInfo*>(&volume), sizeof volume,
                                          FALSE)))
    return Refuse("Backup failed\n");
  // The label is zero-terminated inside its 64 characters.
  WCHAR label[64];
  wcsncpy(label, volume.Label, 63);
  label[63] = 0;
  UNICODE_STRING labelName = Counted(u"Label");
  UNICODE_STRING labelValue = Counted(label);
  if (!TQFS_SUCCESS(TQFSSetStringProperty(engine, &labelName, &labelValue, FALSE))) return Refuse("Backup failed\n");

  return ImageJob ? STATUS_SUCCESS : AddListedFiles(engine, span, element, letter);
}

}  // namespace

void AppendDriveListLetter(WCHAR letter) {
  char entry[4];
  int length = _snprintf(entry, sizeof entry, DriveListLength == 0 ? "%1.1S:" : ",%1.1S:", &letter);
  if (length <= 0 || DriveListLength + static_cast<uint32_t>(length) > kDriveListLimit) return;
  for (int i = 0; i < length; ++i) DriveListText[DriveListLength++] = entry[i];
  DriveListText[DriveListLength] = 0;
}

uint32_t AddFileObjects(const WCHAR* prefix, uint32_t prefixLength, PTQFS_HANDLE engine, const WCHAR* directory,
                        ScrSpan span) {
  const uint32_t room = prefixLength + kPathRoom + 1;
  WCHAR* path = static_cast<WCHAR*>(EnvMemAlloc(ENV_HEAP_DEFAULT, ENV_MEM_ZERO, room * sizeof(WCHAR)));
  if (path == nullptr) {
    EnvDbgPrint("No memory for the objects below %S\n", prefix);
    return 0;
  }
  for (uint32_t i = 0; i < prefixLength; ++i) path[i] = prefix[i];
  path[prefixLength] = u'\\';
  const uint32_t nameAt = prefixLength + 1;

  const WCHAR* child = nullptr;
  uint32_t isDirectory = 0;
  uint32_t complete = 1;
  uint32_t more = BkScrGetFirstFSObject(span, directory, &child, &isDirectory);
  while (more && complete) {
    BkScrFSObject object = {};
    if (!BkScrParseFSObject(span, child, &object)) break;
    const uint32_t count = object.Name.Buffer != nullptr ? object.Name.Count : 0;
    if (nameAt + count > kMaxFileObjectPath) {
      // Left out like a file the engine cannot find: said on the screen, and the backup
      // completes "with warnings".
      EnvPrintf("WARNING: \"%.*S\\%.*S\": path too long and can't be backuped.\n\r",
                static_cast<int>(prefixLength - kNtPrefixLength), prefix + kNtPrefixLength, static_cast<int>(count),
                object.Name.Buffer);
      ++engine->ulWarnings;
    } else {
      for (uint32_t i = 0; i < count; ++i) path[nameAt + i] = object.Name.Buffer[i];
      path[nameAt + count] = 0;
      EnvDbgPrint(isDirectory ? "Directory: %.*S\n" : "File     : %.*S\n", static_cast<int>(count),
                  object.Name.Buffer);
      UNICODE_STRING objectName = Counted(path + kNtPrefixLength);
      // A missing file is a warning and stays out; an engine error would drop it silently.
      if (EngineError(TQFSAddObject(engine, &objectName))) complete = 0;
      else if (isDirectory) complete = AddFileObjects(path, nameAt + count, engine, child, span);
    }
    more = BkScrGetNextFSObject(span, child, &child, &isDirectory);
  }
  EnvMemFree(ENV_HEAP_DEFAULT, path);
  return complete;
}

NTSTATUS AddBackupSources(PTQFS_HANDLE engine, ScrSpan span) {
  const WCHAR* parameters = nullptr;
  const WCHAR* storage = nullptr;
  const bool haveStorage = BkScrGetParameters(span, &parameters) && BkScrGetStorage(span, parameters, &storage);
  AddedSources added = {};
  const WCHAR* element = nullptr;
  uint32_t more = 0;
  if (haveStorage)
    more = WholeDisks ? BkScrGetFirstPhysDrive(span, storage, &element) : BkScrGetFirstLogicalDrive(span, storage, &element);
  while (more) {
    NTSTATUS status = WholeDisks ? AddPhysDrive(engine, span, element, &added) : AddLogicalDrive(engine, span, element, &added);
    if (status != STATUS_SUCCESS) return status;
    more = WholeDisks ? BkScrGetNextPhysDrive(span, element, &element) : BkScrGetNextLogicalDrive(span, element, &element);
  }
  // Without a single object there is nothing to back up: no volume file is made.
  if (added.count == 0) {
    return Refuse(WholeDisks ? "Physical drive description not found in config script\n"
                             : "Logical drive description not found in config script\n");
  }
  return STATUS_SUCCESS;
}
