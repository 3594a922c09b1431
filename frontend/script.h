// The front end's unit Script: script composition and boot scheduling.
#pragma once

#include "frontend/script_compose.h"
#include "frontend/script_confirm.h"
#include "frontend/script_schedule.h"
#include "frontend/script_strings.h"
#include "frontend/script_wrappers.h"
