// The WMI scripting subset the front end calls: a locator that connects to a namespace, the
// class Win32_CDROMDrive and its instances, one per CD/DVD drive of the attached machine, with
// the properties Caption and Drive. A failure throws EOleException with the platform's code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/vcl/classes.h"
#include "platform/vcl/sysutils.h"

class EOleException : public Exception {
 public:
  EOleException(const std::string& message, uint32_t errorCode) : Exception(message), ErrorCode(errorCode) {}
  uint32_t ErrorCode;
};

constexpr int32_t wbemFlagUseAmendedQualifiers = 0x20000;
constexpr uint32_t WBEM_E_NOT_FOUND = 0x80041002u;
constexpr uint32_t WBEM_E_INVALID_NAMESPACE = 0x8004100Eu;
constexpr uint32_t RPC_S_SERVER_UNAVAILABLE_HRESULT = 0x800706BAu;

// A property; a null value has no text.
struct SWbemProperty {
  std::string Name;
  std::optional<std::string> Value;
};

class SWbemObject {
 public:
  // A class object's instances, in the drives' letter order.
  std::vector<SWbemObject> Instances_(int32_t flags) const;
  const std::vector<SWbemProperty>& Properties_() const { return properties_; }

 private:
  friend class SWbemServices;
  std::string className_;
  std::string namespace_;
  std::vector<SWbemProperty> properties_;
};

class SWbemServices {
 public:
  // The class object named by path; only classes, no instance paths.
  SWbemObject Get(const std::string& path, int32_t flags) const;

 private:
  friend class TSWbemLocator;
  std::string namespace_;
};

class TSWbemLocator : public TComponent {
 public:
  using TComponent::TComponent;
  // The local computer only ("." or empty); the namespace "root\CIMV2" in any case.
  SWbemServices ConnectServer(const std::string& server, const std::string& nameSpace, const std::string& user,
                              const std::string& password, const std::string& locale,
                              const std::string& authority, int32_t securityFlags) const;
};
