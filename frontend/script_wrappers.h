// The two-call wrappers over Drosmet's writer exports: each asks for the fragment's size, makes
// a buffer of that size and has the export fill it. Nonzero on success, with the fragment; on
// failure the fragment is empty.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/script_types.h"

using ScriptFragment = std::vector<uint8_t>;

// The job kind's name in the ANSI code page ("PartitionBackup", "PhysDriveBackup", "Restore").
uint32_t ScriptWriteOpcode(const std::string& name, ScriptFragment& fragment);
uint32_t ScriptBeginParameters(ScriptFragment& fragment);
uint32_t ScriptEndParameters(ScriptFragment& fragment);
uint32_t ScriptWriteOptions(BkScrOptions options, ScriptFragment& fragment);
uint32_t ScriptBeginStorage(ScriptFragment& fragment);
uint32_t ScriptEndStorage(ScriptFragment& fragment);
uint32_t ScriptBeginLogicalDrive(BkScrLogicalDrive drive, ScriptFragment& fragment);
uint32_t ScriptEndLogicalDrive(ScriptFragment& fragment);
uint32_t ScriptBeginPhysDrive(BkScrPhysDrive drive, ScriptFragment& fragment);
uint32_t ScriptEndPhysDrive(ScriptFragment& fragment);
uint32_t ScriptWriteRsHeader(RsScrHeader header, ScriptFragment& fragment);
uint32_t ScriptWriteRsMapping(RsScrMapping mapping, ScriptFragment& fragment);
