// The NT native interface as the native side sees it: include this one.
#pragma once

#include "platform/nt/ntdef.h"
#include "platform/nt/ntstatus.h"
#include "platform/nt/ntdisk.h"
#include "platform/nt/ntkbd.h"
#include "platform/nt/ntioapi.h"
#include "platform/nt/ntregapi.h"
#include "platform/nt/ntpsapi.h"
#include "platform/nt/ntrtl.h"
#include "platform/nt/guard.h"
#include "platform/nt/crt.h"
