/*
 * Keeps the tree of owned components and the string list that reports its own edits. A component
 * enters its owner's list on construction and leaves it on destruction, so deleting an owner takes
 * down what it still owns. Each edit of a TStrings finishes its work on lines_ before calling
 * Changed, so a listener reads the new state.
 */
#include "platform/vcl/classes.h"

#include <algorithm>

#include "platform/vcl/sysutils.h"

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  if (owner_) owner_->components_.push_back(this);
}

// Each deleted child erases itself from components_, which is what shortens the list and ends the
// loop.
TComponent::~TComponent() {
  while (!components_.empty()) delete components_.back();
  if (owner_) std::erase(owner_->components_, this);
}

void TStrings::Changed() {
  if (OnChange) OnChange();
}

void TStrings::Set(int index, const std::string& line) {
  lines_.at(index) = line;
  Changed();
}

int TStrings::Add(const std::string& line) {
  lines_.push_back(line);
  Changed();
  return Count() - 1;
}

void TStrings::Insert(int index, const std::string& line) {
  if (index < 0 || index > Count()) throw Exception("List index out of bounds (" + IntToStr(index) + ")");
  lines_.insert(lines_.begin() + index, line);
  Changed();
}

void TStrings::Delete(int index) {
  if (index < 0 || index >= Count()) throw Exception("List index out of bounds (" + IntToStr(index) + ")");
  lines_.erase(lines_.begin() + index);
  Changed();
}

void TStrings::Clear() {
  lines_.clear();
  Changed();
}

int TStrings::IndexOf(const std::string& line) const {
  for (int i = 0; i < Count(); ++i)
    if (SameText(lines_[i], line)) return i;
  return -1;
}

std::string TStrings::Text() const {
  std::string text;
  for (const std::string& line : lines_) text += line + "\r\n";
  return text;
}

void TStrings::SetText(const std::string& text) {
  lines_.clear();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines_.push_back(text.substr(start, end - start));
    // CR LF is one break: in "a\r\nb" end moves from 1 to 2, so the next line starts at 3 and no
    // empty line slips in.
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  Changed();
}
