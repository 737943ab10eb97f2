// The Unicode companion module: links ICU, so that the package depends on it and the loader
// finds it the usual way, and hands the program ICU's functions as one table.
#include "platform/deferred/unicode_functions.h"

extern "C" __attribute__((visibility("default")))
const platform::deferred::UnicodeFunctions unicode_functions = {
    .charType = &u_charType,
    .isUWhiteSpace = &u_isUWhiteSpace,
    .toUpper = &u_toupper,
};
