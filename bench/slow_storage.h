// The slow-storage case: archives on slowfs (every operation one round trip), the front end
// beside the same operations one at a time and 32, 64 and 128 at once.
#pragma once

#include <string>

// With bQuick only the small archive at the shortest round trip, once. strBaseline, when not
// empty, is an earlier build of the front end to time alongside.
void SlowStorage(bool bQuick, const std::string& strBaseline);
