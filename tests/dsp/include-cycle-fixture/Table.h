#pragma once
#include "Stage.h"
