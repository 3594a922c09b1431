/*
 * Reads a machine's logs back as text and searches them. A folder's logs are host files, while the
 * attached machine's screen log comes through ntsim. A word matches anywhere in an event line,
 * even inside a longer word.
 */
#include "tests/support/machine_logs.h"

#include "platform/ntsim/ntsim.h"
#include "tests/support/text.h"

namespace zeltest {

std::string MachineScreen(const std::string& dir) { return ReadHostText(dir + "/logs/screen.log"); }

std::vector<std::string> MachineEvents(const std::string& dir) {
  const std::string text = ReadHostText(dir + "/logs/events.log");
  std::vector<std::string> lines;
  // A missing final newline loses nothing: "a\nb" and "a\nb\n" both give two lines, and an empty
  // log gives none.
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

int FindEvent(const std::vector<std::string>& events, const std::vector<std::string>& words, int from) {
  for (int i = from; i < static_cast<int>(events.size()); ++i) {
    bool all = true;
    for (const std::string& w : words) all = all && events[i].find(w) != std::string::npos;
    if (all) return i;
  }
  return -1;
}

int CountEvents(const std::vector<std::string>& events, const std::vector<std::string>& words) {
  int count = 0;
  for (int i = FindEvent(events, words); i != -1; i = FindEvent(events, words, i + 1)) ++count;
  return count;
}

size_t ScreenMark() { return ntsim::ReadScreenLog().size(); }

std::string ScreenSince(size_t mark) {
  const std::string log = ntsim::ReadScreenLog();
  // substr throws for a mark past the end, so a log shorter than the mark gives empty text
  // instead.
  return mark < log.size() ? log.substr(mark) : std::string();
}

}  // namespace zeltest
