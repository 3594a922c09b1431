// Helpers for the script library tests: text literals with NUL units, one writer call through
// the two-call protocol, whole scripts, exact-size copies of a text (so the sanitizer sees
// any read past the span), and a reader walk that describes everything it reads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "script/script.h"
#include "tests/support/text.h"
#include "tools/jobscript/job_script.h"

namespace scrtest {

using Bytes = std::vector<uint8_t>;

// A UTF-16 literal in which '~' stands for a NUL unit.
std::u16string Z(const std::u16string& text);
ScrString Str(const std::u16string& s);  // points into s; count = s.size()

// One writer call in the two-call protocol; fails the test when the two sizes differ.
// Returns the fragment's bytes; ok is the writer's result.
struct Fragment {
  uint32_t ok;
  Bytes bytes;
};
Fragment WriteTwice(const std::function<uint32_t(uint8_t*, uint32_t*)>& writer);

// A text copied into a block of exactly its size.
class ExactText {
 public:
  explicit ExactText(const Bytes& bytes);
  ExactText(const Bytes& bytes, size_t length);  // the first length bytes only
  ScrSpan Span() const { return {reinterpret_cast<const char16_t*>(data_.get()), length_}; }
  const uint8_t* Data() const { return data_.get(); }

 private:
  std::unique_ptr<uint8_t[]> data_;
  uint32_t length_;
};

// The job as the writers take it, for building scripts and describing what should be read.
using FsNode = jobscript::FsNode;
using Job = jobscript::Job;

// Writes the whole script with the support library's builder over the writers; sizes collects
// each fragment's size. Fails the test when a writer fails.
Bytes WriteJob(const Job& job, std::vector<uint32_t>* sizes = nullptr);

// What the reader walk should report for a job.
std::string Describe(const Job& job);

// Walks a script in the native program's order with every reader and describes what it
// read, ending with "fail <reader>" at the first failure of a reader that must succeed.
// Every position and string handed back is checked to lie inside the span.
std::string ReadScript(ScrSpan span);

// Printable form of counted text: ASCII as is, NUL as '~', others as \uXXXX.
std::string Show(ScrString s);

// True when s lies wholly inside the span.
bool InsideSpan(ScrSpan span, ScrString s);
bool InsideSpan(ScrSpan span, const char16_t* position);

}  // namespace scrtest
