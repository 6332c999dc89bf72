// The library's load-time start-up runs from a constructor function when the library is loaded.
#pragma once

namespace rk {

// True once the start-up has run in this process.
bool startedUp();

}  // namespace rk
