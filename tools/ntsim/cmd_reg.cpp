// ntsim reg DIR get|set|delete: the machine's registry store.
#include <cstdio>

#include "platform/ntsim/machine/machine.h"
#include "tools/ntsim/commands.h"

namespace ntsimcli {

int CmdReg(const Args& args) {
  if (args.size() < 4) return Usage("reg needs DIR get|set|delete KEY VALUE ...");
  const std::string& dir = args[0];
  const std::string& op = args[1];
  const std::string& key = args[2];
  const std::string& name = args[3];
  // Operation and word count are checked before the machine is opened, so a wrong call never
  // touches it. The checks also guarantee that args[4] exists for set.
  if (op != "get" && op != "set" && op != "delete") return Usage("reg: unknown operation '" + op + "'");
  if ((op == "get" || op == "delete") && args.size() != 4) return Usage("reg " + op + " takes KEY VALUE");
  if (op == "set" && args.size() < 5) return Usage("reg set takes KEY VALUE TYPE DATA...");
  std::string error;
  auto m = ntsim::Machine::Open(dir, error);
  if (!m) return Fail(error);
  // All three operations use the normalised path, so a key written by set is found again by get
  // and delete under the same spelling.
  std::string full = ntsim::NormaliseKeyPath(key);
  if (op == "get") {
    ntsim::RegValue v;
    if (!m->RegGet(full, name, v)) return Fail("no value " + name + " under " + full);
    std::string typeWord;
    std::vector<std::string> words = ntsim::DecodeRegData(v.type, v.data, typeWord);
    // The type goes on the first line and each data word on its own line after it.
    std::printf("%s\n", typeWord.c_str());
    for (const auto& w : words) std::printf("%s\n", w.c_str());
    return 0;
  }
  if (op == "delete") {
    if (!m->RegDelete(full, name)) return Fail("no value " + name + " under " + full);
    return 0;
  }
  ntsim::RegValue v;
  v.key = full;
  v.name = name;
  // May be empty, since set needs only the type; EncodeRegData decides whether that type accepts
  // no data.
  std::vector<std::string> data(args.begin() + 5, args.end());
  if (!ntsim::EncodeRegData(args[4], data, v.type, v.data, error)) return Fail(error);
  if (!m->RegSet(v, error)) return Fail(error);
  return 0;
}

}  // namespace ntsimcli
