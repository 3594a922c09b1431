// Volume information and free space of a drive, over the native volume queries.
#include <cstring>

#include "platform/win32/internal.h"

namespace win32sim {
namespace {

// Room for the longest label or file-system name the platform keeps (32 characters).
constexpr ULONG kNameRoom = 64;

// On true the caller owns h and must close it with NtClose.
bool OpenRootFolder(LPCWSTR root, bool needBackslash, HANDLE& h) {
  if (!CurrentSession()) return false;
  std::u16string volume, folder;
  if (!DriveRootOf(root, volume, folder)) return Fail(root && *root ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_NAME);
  // A null root counts as three characters, the length of "C:\", so it passes the test below. With
  // needBackslash, "C:" (2) and "C:\DIR" (6) are refused; free-space queries pass false and skip
  // this test.
  size_t length = root ? std::char_traits<char16_t>::length(root) : 3;
  if (needBackslash && length != 3) return Fail(ERROR_INVALID_NAME);
  return OpenForQuery(folder, FILE_DIRECTORY_FILE, h);
}

// Reads a fixed record that is followed by a name of variable length. The two records used here
// keep the name and its length in different fields, so the caller passes the name's offset and a
// function that returns its length in bytes.
template <typename Record>
bool QueryNamed(HANDLE h, FS_INFORMATION_CLASS cls, Record& head, std::u16string& name, ULONG nameOffset,
                ULONG nameBytes(const Record&)) {
  alignas(8) uint8_t buffer[sizeof(Record) + kNameRoom] = {};
  IO_STATUS_BLOCK iosb{};
  NTSTATUS st = NtQueryVolumeInformationFile(h, &iosb, buffer, sizeof buffer, cls);
  // NT_SUCCESS is false for warnings as well as errors, so a status of buffer overflow fails the
  // query instead of yielding a cut name.
  if (!NT_SUCCESS(st)) return Fail(ErrorOfStatus(st));
  std::memcpy(&head, buffer, sizeof head);
  // The length is in bytes and is capped at what remains of the buffer, so the copy cannot read
  // past its end. A label "DATA" has 8 bytes and gives 4 characters.
  ULONG bytes = std::min<ULONG>(nameBytes(head), sizeof buffer - nameOffset);
  name.assign(reinterpret_cast<const char16_t*>(buffer + nameOffset), bytes / 2);
  return true;
}

ULONG LabelBytes(const FILE_FS_VOLUME_INFORMATION& r) { return r.VolumeLabelLength; }
ULONG FsNameBytes(const FILE_FS_ATTRIBUTE_INFORMATION& r) { return r.FileSystemNameLength; }

// A null buffer means the caller does not want the name, and size is then ignored. Otherwise size
// must also cover the NUL: a label of 4 characters needs 5. A buffer that is too small is left
// untouched.
bool PutName(const std::u16string& name, LPWSTR buffer, DWORD size) {
  if (!buffer) return true;
  if (size < name.size() + 1) return Fail(ERROR_BAD_LENGTH);
  std::memcpy(buffer, name.c_str(), (name.size() + 1) * sizeof(char16_t));
  return true;
}

// The narrow overload measures the converted text, because in a multibyte code page a name can
// need more bytes than it has characters.
bool PutName(const std::u16string& name, LPSTR buffer, DWORD size) {
  if (!buffer) return true;
  std::string narrow;
  if (!ToNarrow(CP_ACP, name.data(), name.size(), narrow)) return Fail(ERROR_NO_UNICODE_TRANSLATION);
  if (size < narrow.size() + 1) return Fail(ERROR_BAD_LENGTH);
  std::memcpy(buffer, narrow.c_str(), narrow.size() + 1);
  return true;
}

// Char selects the PutName overload, so both the wide and the ANSI entry share this body. Both
// queries finish before any output is written.
template <typename Char>
BOOL VolumeInformation(LPCWSTR root, Char* label, DWORD labelSize, LPDWORD serial, LPDWORD maxComponent,
                       LPDWORD flags, Char* fsName, DWORD fsNameSize) {
  HANDLE h = INVALID_HANDLE_VALUE;
  if (!OpenRootFolder(root, true, h)) return FALSE;
  FILE_FS_VOLUME_INFORMATION volume{};
  FILE_FS_ATTRIBUTE_INFORMATION attributes{};
  std::u16string labelText, fsText;
  // The second query runs only if the first succeeded, so the last error belongs to the query that
  // failed.
  bool ok = QueryNamed(h, FileFsVolumeInformation, volume, labelText, offsetof(FILE_FS_VOLUME_INFORMATION, VolumeLabel),
                       LabelBytes) &&
            QueryNamed(h, FileFsAttributeInformation, attributes, fsText,
                       offsetof(FILE_FS_ATTRIBUTE_INFORMATION, FileSystemName), FsNameBytes);
  // Saved before NtClose, which could change the last error, and set again by Fail below.
  DWORD error = GetLastError();
  NtClose(h);
  if (!ok) return Fail(error);
  // The label goes out first. If the file-system name then does not fit, the label buffer is
  // already filled, but the serial number, component length and flags are not written.
  if (!PutName(labelText, label, labelSize) || !PutName(fsText, fsName, fsNameSize)) return FALSE;
  if (serial) *serial = volume.VolumeSerialNumber;
  if (maxComponent) *maxComponent = attributes.MaximumComponentNameLength;
  if (flags) *flags = attributes.FileSystemAttributes;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

std::u16string RootOfFolder(LPCWSTR folder) {
  // Any folder of a drive names that drive.
  std::u16string f = folder ? std::u16string(folder) : std::u16string(u"C:\\");
  // The size test comes first and guards the indexing. "C:\WINDOWS\TEMP" becomes "C:\", while
  // "C:", "C:\" and text of another form pass unchanged for OpenRootFolder to judge.
  return f.size() > 3 && f[1] == u':' && (f[2] == u'\\' || f[2] == u'/') ? f.substr(0, 3) : f;
}

}  // namespace
}  // namespace win32sim

using namespace win32sim;

WIN32_API BOOL WINAPI GetVolumeInformationW(LPCWSTR lpRootPathName, LPWSTR lpVolumeNameBuffer, DWORD nVolumeNameSize,
                                            LPDWORD lpVolumeSerialNumber, LPDWORD lpMaximumComponentLength,
                                            LPDWORD lpFileSystemFlags, LPWSTR lpFileSystemNameBuffer,
                                            DWORD nFileSystemNameSize) {
  return VolumeInformation(lpRootPathName, lpVolumeNameBuffer, nVolumeNameSize, lpVolumeSerialNumber,
                           lpMaximumComponentLength, lpFileSystemFlags, lpFileSystemNameBuffer, nFileSystemNameSize);
}

WIN32_API BOOL WINAPI GetVolumeInformationA(LPCSTR lpRootPathName, LPSTR lpVolumeNameBuffer, DWORD nVolumeNameSize,
                                            LPDWORD lpVolumeSerialNumber, LPDWORD lpMaximumComponentLength,
                                            LPDWORD lpFileSystemFlags, LPSTR lpFileSystemNameBuffer,
                                            DWORD nFileSystemNameSize) {
  std::u16string root;
  bool has = false;
  if (!AnsiArg(lpRootPathName, root, has)) return Fail(ERROR_INVALID_NAME);
  // A null root is passed on as null, not as an empty string, since OpenRootFolder measures the
  // two differently.
  return VolumeInformation(has ? root.c_str() : nullptr, lpVolumeNameBuffer, nVolumeNameSize, lpVolumeSerialNumber,
                           lpMaximumComponentLength, lpFileSystemFlags, lpFileSystemNameBuffer, nFileSystemNameSize);
}

WIN32_API BOOL WINAPI GetDiskFreeSpaceExW(LPCWSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                                          PULARGE_INTEGER lpTotalNumberOfBytes,
                                          PULARGE_INTEGER lpTotalNumberOfFreeBytes) {
  // Only the drive's root is opened, so a folder below it need not exist.
  std::u16string root = RootOfFolder(lpDirectoryName);
  HANDLE h = INVALID_HANDLE_VALUE;
  if (!OpenRootFolder(root.c_str(), false, h)) return FALSE;
  FILE_FS_FULL_SIZE_INFORMATION r{};
  IO_STATUS_BLOCK iosb{};
  NTSTATUS st = NtQueryVolumeInformationFile(h, &iosb, &r, sizeof r, FileFsFullSizeInformation);
  NtClose(h);
  if (!NT_SUCCESS(st)) return Fail(ErrorOfStatus(st));
  // Bytes per allocation unit, widened before multiplying so that the product is computed in 64
  // bits. With 8 sectors of 512 bytes the unit is 4096, and 1000 free units give 4096000 bytes.
  ULONGLONG unit = static_cast<ULONGLONG>(r.SectorsPerAllocationUnit) * r.BytesPerSector;
  // The caller's share and the volume's whole free space come from separate counts, which can
  // differ under disk quotas.
  if (lpFreeBytesAvailableToCaller)
    lpFreeBytesAvailableToCaller->QuadPart = static_cast<ULONGLONG>(r.CallerAvailableAllocationUnits.QuadPart) * unit;
  if (lpTotalNumberOfBytes) lpTotalNumberOfBytes->QuadPart = static_cast<ULONGLONG>(r.TotalAllocationUnits.QuadPart) * unit;
  if (lpTotalNumberOfFreeBytes)
    lpTotalNumberOfFreeBytes->QuadPart = static_cast<ULONGLONG>(r.ActualAvailableAllocationUnits.QuadPart) * unit;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

WIN32_API BOOL WINAPI GetDiskFreeSpaceExA(LPCSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                                          PULARGE_INTEGER lpTotalNumberOfBytes,
                                          PULARGE_INTEGER lpTotalNumberOfFreeBytes) {
  std::u16string folder;
  bool has = false;
  if (!AnsiArg(lpDirectoryName, folder, has)) return Fail(ERROR_INVALID_NAME);
  return GetDiskFreeSpaceExW(has ? folder.c_str() : nullptr, lpFreeBytesAvailableToCaller, lpTotalNumberOfBytes,
                             lpTotalNumberOfFreeBytes);
}
