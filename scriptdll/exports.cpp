// The writer exports: each hands its arguments to the script library's writer.
#include "script/script_write.h"
#include "scriptdll/drosmet.h"

// Gives the script writers C linkage under names with a leading D, free of C++ name mangling.
// Nothing is checked, changed or stored on the way: the null and empty checks, the size reported
// for a null Buffer and the zero result of a refusal all come from the writer behind the export. A
// caller therefore makes the same two calls here, first for the size and then with a buffer of
// that size.
DROSMET_API uint32_t DBkScrBeginLogicalDrive(uint8_t* Buffer, const BkScrLogicalDrive* Drive, uint32_t* Size) {
  return BkScrBeginLogicalDrive(Buffer, Drive, Size);
}

DROSMET_API uint32_t DBkScrBeginParameters(uint8_t* Buffer, uint32_t* Size) {
  return BkScrBeginParameters(Buffer, Size);
}

DROSMET_API uint32_t DBkScrBeginPhysDrive(uint8_t* Buffer, const BkScrPhysDrive* Drive, uint32_t* Size) {
  return BkScrBeginPhysDrive(Buffer, Drive, Size);
}

// Reserved has to be passed on although its target is not read, because the writer refuses a null
// one.
DROSMET_API uint32_t DBkScrBeginStorage(uint8_t* Buffer, const void* Reserved, uint32_t* Size) {
  return BkScrBeginStorage(Buffer, Reserved, Size);
}

DROSMET_API uint32_t DBkScrEndLogicalDrive(uint8_t* Buffer, uint32_t* Size) {
  return BkScrEndLogicalDrive(Buffer, Size);
}

DROSMET_API uint32_t DBkScrEndParameters(uint8_t* Buffer, uint32_t* Size) { return BkScrEndParameters(Buffer, Size); }

DROSMET_API uint32_t DBkScrEndPhysDrive(uint8_t* Buffer, uint32_t* Size) { return BkScrEndPhysDrive(Buffer, Size); }

DROSMET_API uint32_t DBkScrEndStorage(uint8_t* Buffer, uint32_t* Size) { return BkScrEndStorage(Buffer, Size); }

DROSMET_API uint32_t DBkScrWriteOpcode(uint8_t* Buffer, const char16_t* Name, uint32_t* Size) {
  return BkScrWriteOpcode(Buffer, Name, Size);
}

DROSMET_API uint32_t DBkScrWriteOptions(uint8_t* Buffer, const BkScrOptions* Options, uint32_t* Size) {
  return BkScrWriteOptions(Buffer, Options, Size);
}

DROSMET_API uint32_t DRsScrWriteHeader(uint8_t* Buffer, const RsScrHeader* Header, uint32_t* Size) {
  return RsScrWriteHeader(Buffer, Header, Size);
}

DROSMET_API uint32_t DRsScrWriteMapping(uint8_t* Buffer, const RsScrMapping* Mapping, uint32_t* Size) {
  return RsScrWriteMapping(Buffer, Mapping, Size);
}
