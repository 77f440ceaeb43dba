#pragma once

// The table lives in params/; this name stays for the host tools that still include it.
#include "params/ParameterTable.h"
