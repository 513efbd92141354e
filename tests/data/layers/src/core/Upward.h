// An include that points up, which the layers test must refuse.
#pragma once

#include "run/Run.h"
