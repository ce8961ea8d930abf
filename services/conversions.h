// services/conversions.h: the text and number conversions in one include.
//
// The text operations (argument text, case, trimming, prefix, tail, search,
// joining) are declared in services/text_ops.h, the numbers (rounding,
// reading, storing, writing, printing) in services/numbers.h.
#pragma once

#include "services/numbers.h"
#include "services/text_ops.h"
