// The program's resource module (dialog templates, strings, icon).
#pragma once

#include "DialogTemplate.h"
