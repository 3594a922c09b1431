// Fuzz harnesses, one per reader of untrusted bytes. Each takes any bytes and checks the
// reader's contract, named in the harness's name; memory errors are left to the sanitizers.
// The ctest replays each over its stored corpus (corpus/NAME/); a libFuzzer build runs each
// for longer (see README.md). Every harness returns 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The compressed-block decoder (one archive data block).
int FuzzBlockDecoderStaysInsideItsBuffers(const uint8_t* data, size_t size);
// The script readers over a script text (UTF-16LE bytes).
int FuzzScriptReaderStaysInsideTheSpan(const uint8_t* data, size_t size);
// The record framing reader over one volume file, and the property sets it carries.
int FuzzVolumeFramingReadsOnlyTheFile(const uint8_t* data, size_t size);
// The image generator's sector reader over a tree and a read plan described by the bytes.
int FuzzIsoSectorReaderFillsOnlyWhatItReports(const uint8_t* data, size_t size);
// The engine's restore over an archive: a little-endian u32 volume size, then the archive's
// stream, cut into volume files of that size (0: one volume file) on the fuzz machine's E:.
int FuzzRestoreStreamEndsInOrder(const uint8_t* data, size_t size);

// Where a contract is broken: the harness reports it and goes on. By default the report ends
// the process (as libFuzzer expects); the replay collects the reports instead.
void FuzzCheck(bool kept, const char* contract);
typedef void (*FuzzReport)(const char* contract);
void FuzzSetReport(FuzzReport report);

// The fuzz machine: small disks whose C:, PHYSICALDRIVE0 and files on C: are the sources of the
// restore seeds, E: holds the volume files, and F:, PHYSICALDRIVE3 and D: are restore targets.
extern const char kFuzzMachine[];
// Attaches the process once to a scratch machine of that description (its heap, clock and
// console back the engine's calls); the machine is removed when the process ends.
void FuzzAttachMachine();
// Its folder (attaching first).
const std::string& FuzzMachineDir();
