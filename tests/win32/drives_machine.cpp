/*
 * Holds the description of a simulated machine as plain text, one item to a line, for tests to
 * pass to Win32Machine.
 */
#include "tests/win32/drives_machine.h"

namespace win32test {

// The order of partition lines matters: size=rest takes what the lines before it left over.
const char kDrivesMachine[] = R"(start 2024-01-15 09:30:00
disk 0 size=64MiB
partition 0 start=2048 size=32MiB type=0x07 primary active
partition 0 size=rest type=0x0F extended
partition 0 size=rest type=0x0B logical
disk 2 size=16MiB
partition 2 start=2048 size=rest type=0x07 primary
volume C: disk=0 partition=1 label=System fs=NTFS cluster=8 total=8192 free=2048
volume D: disk=0 partition=2 label=Data fs=FAT32
volume E: disk=2 partition=1
volume F: cdrom
recorder F: vendor=LITE-ON product=LTR-48246S
volume G: cdrom
volume R: ramdisk size=4MiB label=SCRATCH
folder C:\WINDOWS
folder C:\WINDOWS\system32
)";

}  // namespace win32test
