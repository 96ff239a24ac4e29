#pragma once
// Resource ids of the program: one header per dialog template, included here.
#include "resources/MainFormIds.h"
#include "resources/PageDefIds.h"
#include "resources/PageUpdateIds.h"
