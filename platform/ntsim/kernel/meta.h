// What the host file system cannot keep for a volume file: its attributes and
// its four times. One small text file per object under
// <machine>/meta/<letter>/<relative path>.zmeta holds
// "attributes creation access write change stamp", where stamp is the host's
// modification time (ns) when the record was written: a host file changed
// since then (by a writer outside the machine) shows the host's write time.
#pragma once

#include <string>

#include "platform/ntsim/kernel/kernel.h"

namespace ntsim::kernel {

struct FileFacts {
  bool directory = false;
  uint64_t size = 0;
  uint64_t allocation = 0;
  uint32_t attributes = 0;
  int64_t creation = 0, access = 0, write = 0, change = 0;
};

// Facts of an existing host object of volume `letter` (relative path as ResolveHost gives it).
// trustStore: take the stored times even when the host file changed since (our own writes).
bool GetFacts(char letter, const std::string& relative, const std::string& host, FileFacts& out,
              bool trustStore = false);
// Stores attributes and times (directory bit and normal are derived, not stored).
void PutFacts(char letter, const std::string& relative, const std::string& host, const FileFacts& facts);
void RemoveFacts(char letter, const std::string& relative);
uint64_t ClusterBytes(char letter);

}  // namespace ntsim::kernel
