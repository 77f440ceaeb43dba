#include "Stage.h"
#include "Table.h"
