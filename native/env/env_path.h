// Object attributes over a zero-terminated UTF-16 path (layer-internal).
#pragma once

#include "platform/nt/ntioapi.h"
#include "platform/nt/ntrtl.h"

struct EnvObjectName {
  UNICODE_STRING name;
  OBJECT_ATTRIBUTES attributes;

  EnvObjectName(PCWSTR path, HANDLE root = nullptr) {
    RtlInitUnicodeString(&name, path);
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, root, nullptr);
  }
  EnvObjectName(const EnvObjectName&) = delete;
  EnvObjectName& operator=(const EnvObjectName&) = delete;
};

// Success as the layer's callers see it: both top bits of the status zero.
inline bool EnvStatusSucceeded(NTSTATUS status) { return (((ULONG)status) >> 30) == 0; }
