// The library's files name the echo helper by its short name.
#pragma once

#include "consulta/echoed_value.h"
