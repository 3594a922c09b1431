// ntsim fault DIR add RULE | clear: the machine's fault rules (faults.txt).
#include <cstdio>

#include "platform/ntsim/machine/machine.h"
#include "tools/ntsim/commands.h"

namespace ntsimcli {

static std::string Quote(const std::string& w) {
  bool needs = w.empty();
  for (char c : w)
    if (c == ' ' || c == '"' || c == '\t') needs = true;
  if (!needs) return w;
  std::string r = "\"";
  for (char c : w) {
    if (c == '"') r += '"';
    r += c;
  }
  return r + "\"";
}

int CmdFault(const Args& args) {
  if (args.size() < 2) return Usage("fault needs DIR add RULE... or DIR clear");
  const std::string& op = args[1];
  if (op != "add" && op != "clear") return Usage("fault: unknown operation '" + op + "'");
  if (op == "clear" && args.size() != 2) return Usage("fault clear takes no more arguments");
  std::string error;
  auto m = ntsim::Machine::Open(args[0], error);
  if (!m) return Fail(error);
  std::vector<ntsim::FaultRule> rules = m->Faults();
  if (op == "clear") {
    rules.clear();
  } else {
    // The shell has split the rule already; quote each word again so a path with blanks stays one.
    std::string text;
    for (size_t i = 2; i < args.size(); ++i) text += (text.empty() ? "" : " ") + Quote(args[i]);
    ntsim::FaultRule rule;
    if (!ntsim::ParseFaultRule(text, rule, error)) return Fail("fault: " + error);
    rules.push_back(rule);
  }
  if (!m->SetFaults(rules, error)) return Fail(error);
  return 0;
}

}  // namespace ntsimcli
