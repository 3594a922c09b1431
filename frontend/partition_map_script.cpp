// "getpartitions.vbs": every disk drive's caption and DeviceID, then each of its partitions'
// DeviceID followed by the logical disks on that partition, one item a line.
#include "frontend/partition_map.h"

// The order of the lines carries the meaning: a logical disk belongs to the partition echoed last
// before it, and that partition to the drive above. A drive without partitions gives just its two
// lines, a partition without a logical disk just its own. Doubling turns "\\.\PHYSICALDRIVE0" into
// "\\\\.\\PHYSICALDRIVE0", as a backslash is an escape character in a WMI query. Under Option
// Explicit a new variable has to join the Dim lines or the script stops. The closing nullptr marks
// the end, since the header declares the array without a size.
const char* const kGetPartitionsScript[] = {
    "' Lists the disk drives, their partitions and the logical disks on them, one item a line.",
    "Option Explicit",
    "Dim objWMIService, colDiskDrives, objDrive, colPartitions, objPartition",
    "Dim colLogicalDisks, objLogicalDisk, strDeviceID, strComputer",
    "strComputer = \".\"",
    "Set objWMIService = GetObject(\"winmgmts:{impersonationLevel=Impersonate}!//\" & strComputer)",
    "Set colDiskDrives = objWMIService.ExecQuery(\"SELECT Caption, DeviceID FROM Win32_DiskDrive\")",
    "For Each objDrive In colDiskDrives",
    "  WScript.Echo objDrive.Caption",
    "  WScript.Echo objDrive.DeviceID",
    "  ' The DeviceID goes into the association query with every backslash doubled.",
    "  strDeviceID = Replace(objDrive.DeviceID, \"\\\", \"\\\\\")",
    "  Set colPartitions = objWMIService.ExecQuery _",
    "    (\"ASSOCIATORS OF {Win32_DiskDrive.DeviceID=\"\"\" & strDeviceID & _",
    "     \"\"\"} WHERE AssocClass = Win32_DiskDriveToDiskPartition\")",
    "  For Each objPartition In colPartitions",
    "    WScript.Echo objPartition.DeviceID",
    "    Set colLogicalDisks = objWMIService.ExecQuery _",
    "      (\"ASSOCIATORS OF {Win32_DiskPartition.DeviceID=\"\"\" & _",
    "       objPartition.DeviceID & \"\"\"} WHERE AssocClass = Win32_LogicalDiskToPartition\")",
    "    For Each objLogicalDisk In colLogicalDisks",
    "      WScript.Echo objLogicalDisk.DeviceID",
    "    Next",
    "  Next",
    "Next",
    nullptr,
};
