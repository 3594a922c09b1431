/*
 * Creates a machine folder from a description. The words are checked first, then the description
 * is either the built-in default or the parsed --from file, and only a complete description
 * reaches ntsim::CreateMachine. Each failure returns before the success line is printed.
 */
#include <cstdio>

#include "platform/ntsim/machine/machine.h"
#include "tools/ntsim/commands.h"

namespace ntsimcli {

int CmdCreate(const Args& args) {
  std::string dir, from;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--from") {
      if (i + 1 >= args.size()) return Usage("--from needs a description file");
      from = args[++i];
    } else if (dir.empty() && args[i].rfind("--", 0) != 0) {
      // Only the first plain word is the folder; a second one is refused.
      dir = args[i];
    } else {
      return Usage("create: unexpected argument '" + args[i] + "'");
    }
  }
  if (dir.empty()) return Usage("create needs a machine folder");
  ntsim::MachineDesc desc;
  if (from.empty()) {
    desc = ntsim::DefaultDescription();
  } else {
    std::string text, error;
    if (!ntsim::ReadFileText(from, text)) return Fail("cannot read the description " + from);
    if (!ntsim::ParseDescription(text, desc, error)) return Fail(from + ": " + error);
  }
  std::string error;
  if (!ntsim::CreateMachine(dir, desc, error)) return Fail(error);
  std::printf("created machine %s\n", dir.c_str());
  return 0;
}

}  // namespace ntsimcli
