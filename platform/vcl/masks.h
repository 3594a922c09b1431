// Wildcard masks as the VCL's Masks unit reads them: '*' any run (also none), '?' one
// character, "[a-c]" and "[!a]" one character of or not of a set; letters compared without
// regard to case in the ANSI code page. A '[' without its ']' throws Exception.
#pragma once

#include <string>

bool MatchesMask(const std::string& text, const std::string& mask);
