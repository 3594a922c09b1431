// WMI over the simulated machine: the CD/DVD drives are its cdrom volumes. Open fault rules
// on "\WMI\root\CIMV2" fail the connection and on "\WMI\root\CIMV2\Win32_CDROMDrive" the
// class and its enumeration, with the rule's status as the error code.
#include "platform/wmi/wbem.h"

#include <algorithm>
#include <cstdio>

#include "platform/ntsim/machine/recorder.h"
#include "platform/ntsim/ntsim.h"

namespace {

// Answers a chain of three calls: connecting gives a services object, that gives a class object,
// and the class object lists one instance per CD-ROM volume. The objects carry names or properties
// and no link to the machine, so each step looks up the attached machine again and checks the
// fault rules for its own path. Every refusal is thrown as an EOleException with an error code.
const char kNamespace[] = "root\\CIMV2";
const char kCdRomClass[] = "Win32_CDROMDrive";

std::string Hex(uint32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", code);
  return text;
}

ntsim::Machine& LocalMachine() {
  ntsim::Machine* machine = ntsim::AttachedMachine();
  if (!machine) throw EOleException("The RPC server is unavailable", RPC_S_SERVER_UNAVAILABLE_HRESULT);
  return *machine;
}

void CheckFault(ntsim::Machine& machine, const std::string& path) {
  const ntsim::FaultHit hit = machine.CheckFault(ntsim::FaultOp::Open, "\\WMI\\" + path);
  // A hit marked as short does not count as a failure here. For any other hit the rule's status
  // becomes the exception's code unchanged.
  if (hit.hit && !hit.isShort) {
    const uint32_t code = static_cast<uint32_t>(hit.status);
    throw EOleException("WMI failed on " + path + " with " + Hex(code), code);
  }
}

// What Windows shows for a drive: its inquiry vendor and product; a drive that reports none
// has the generic name.
std::string CaptionOf(const ntsim::MachineDesc& desc, char letter) {
  const ntsim::RecorderDesc* recorder = ntsim::FindRecorder(desc, letter);
  return recorder ? recorder->vendor + " " + recorder->product : "CD-ROM Drive";
}

}  // namespace

SWbemServices TSWbemLocator::ConnectServer(const std::string& server, const std::string& nameSpace,
                                           const std::string&, const std::string&, const std::string&,
                                           const std::string&, int32_t) const {
  ntsim::Machine& machine = LocalMachine();
  if (!server.empty() && server != ".")
    throw EOleException("The RPC server is unavailable", RPC_S_SERVER_UNAVAILABLE_HRESULT);
  if (!SameText(nameSpace, kNamespace))
    throw EOleException("Invalid namespace " + nameSpace, WBEM_E_INVALID_NAMESPACE);
  CheckFault(machine, kNamespace);
  SWbemServices services;
  // Stores the constant's spelling, not the caller's, so later fault paths are built the same way
  // whatever case was passed in.
  services.namespace_ = kNamespace;
  return services;
}

SWbemObject SWbemServices::Get(const std::string& path, int32_t) const {
  ntsim::Machine& machine = LocalMachine();
  // The whole path must equal the class name, apart from case, so a path to a single instance ends
  // here as not found.
  if (!SameText(path, kCdRomClass)) throw EOleException("Not found: " + path, WBEM_E_NOT_FOUND);
  CheckFault(machine, namespace_ + "\\" + kCdRomClass);
  SWbemObject object;
  object.className_ = kCdRomClass;
  object.namespace_ = namespace_;
  return object;
}

std::vector<SWbemObject> SWbemObject::Instances_(int32_t) const {
  ntsim::Machine& machine = LocalMachine();
  // Get sets the class name, but the instances built below leave it empty, so asking an instance
  // for its own instances throws.
  if (className_.empty()) throw EOleException("Not a class object", WBEM_E_NOT_FOUND);
  CheckFault(machine, namespace_ + "\\" + className_);
  std::vector<char> letters;
  for (const ntsim::VolumeDesc& volume : machine.Desc().volumes)
    if (volume.kind == ntsim::VolumeKind::CdRom) letters.push_back(volume.letter);
  // The volumes come in the order of the machine's description, so the letters are sorted to give
  // a stable drive order.
  std::sort(letters.begin(), letters.end());
  std::vector<SWbemObject> instances;
  for (char letter : letters) {
    SWbemObject instance;
    // The braces build a string from two characters, so letter D gives "D:". Parentheses would
    // select the count-and-character constructor instead.
    instance.properties_ = {{"Caption", CaptionOf(machine.Desc(), letter)}, {"Drive", std::string{letter, ':'}}};
    instances.push_back(instance);
  }
  return instances;
}
