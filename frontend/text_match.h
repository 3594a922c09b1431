// Text comparisons of the discovery: drive names and WMI texts, letters compared without case.
#pragma once

#include <string>

bool SameTextNoCase(const std::string& a, const std::string& b);
// '*' matches any run, '?' one character; letters in any case.
bool MatchesWildcard(const std::string& text, const std::string& mask);
