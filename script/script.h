// The backup script library: writers and readers of the job script.
#pragma once

#include "script/script_read.h"
#include "script/script_types.h"
#include "script/script_write.h"
