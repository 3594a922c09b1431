// A machine with every kind of drive the Windows side meets: a partitioned disk 0 with a
// logical partition, no disk 1, a disk 2 with an unlabelled volume, a recorder and a CD-ROM
// drive that cannot record, and a RAM disk.
#pragma once

namespace win32test {

// C: "System" NTFS, 32 MiB in 8192 clusters of 4 KiB with a quarter free; D: "Data" FAT32, the
// logical partition of disk 0; E: the only partition of disk 2, no label; F: a LITE-ON
// LTR-48246S recorder; G: a CD-ROM drive; R: a 4 MiB RAM disk "SCRATCH".
extern const char kDrivesMachine[];

}  // namespace win32test
