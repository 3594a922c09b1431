// The confirmation's windows in the program: language texts, and message boxes with the
// application's title.
#pragma once

#include "frontend/script_confirm.h"

ScriptUi VclScriptUi();
