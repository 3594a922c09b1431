// The logs of a simulated machine: its screen, its events and a finder over them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zeltest {

// Of the machine in folder dir: what the boot screen showed, and one "SEQ KIND DETAILS" line an event.
std::string MachineScreen(const std::string& dir);
std::vector<std::string> MachineEvents(const std::string& dir);

// Index of the first event at or after `from` that holds every one of the words, or -1.
int FindEvent(const std::vector<std::string>& events, const std::vector<std::string>& words, int from = 0);
int CountEvents(const std::vector<std::string>& events, const std::vector<std::string>& words);

// Of the attached machine: a mark in its screen log, and what the screen showed since the mark.
size_t ScreenMark();
std::string ScreenSince(size_t mark);

}  // namespace zeltest
